// The recording trigger from a fresh data folder to a dictation in another program, in the real
// program: the wizard teaches Right Control and practises with it, signing in keeps it (the
// account's default mode decides which dictation it drives), and recording a new hotkey on the
// settings page sees exactly the keys pressed while no trigger fires, the formatted shortcut's
// key grab included, and saves only what was pressed: keys the other trigger answers, or keys
// the window manager (openbox) takes, are refused with the reason shown. Keys are pressed
// through XTest, counted as a person's.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';

import { findWindows, invoke, sleep, waitFor, waitForWindows } from './harness.mjs';
import { feedForever, speechFile, startPulse } from './pulse.mjs';
import { accountUrl, clearFlow, flowTypes, idle, MAIN_URL, pressShortcut, skip, startRoadDesktop } from './dictationRoad.mjs';
import { openPage } from './pageNav.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';
import { RELAY_DOUBLE_TEST_URL, startRelayDouble } from '../doubles/relay-double.mjs';

const VOICE_USAGE = '/api/v1/voice-usage/me';
const RIGHT_CONTROL = 'Control_R';
const FORMATTED_SHORTCUT = 'ctrl+shift+f';
// Openbox's own binding: shows the desktop.
const WINDOW_MANAGER_KEYS = 'super+d';
const FAITHFUL_BUTTON = 'button[aria-label="Faithful Dictation Shortcut"]';
const FORMATTED_BUTTON = 'button[aria-label="Formatted Dictation Shortcut"]';
const WIZARD_STEPS = 6;
const DICTIONARY_STEP = 4;
const TOGGLE_EVENTS = ['recording-toggle-requested', 'recording-formatted-toggle-requested'];

describe('the recording trigger', { timeout: 280000, skip }, () => {
  const road = {};
  let main;

  const screenshot = (name) => main.screenshot({ path: path.join(road.session.outputDir, `${name}.png`) });
  const buttonText = (selector) => main.$eval(selector, (button) => button.textContent);
  const voiceUsage = (mode) => ({
    status: 200,
    body: { sttMode: 'realtime', voiceRelayUrl: RELAY_DOUBLE_TEST_URL, taigiVoiceEnabled: false, maxSentenceDurationSecs: 180, defaultEnhancementMode: mode },
  });
  const toggles = () => main.evaluate(() => window.__toggles);

  // The recording-flow trail (read by the road's helpers) and every toggle event the native
  // side emits; installed again after each load of the page.
  async function watchPage() {
    await main.evaluate(async (events) => {
      window.__flow = [];
      window.__frames = [];
      window.__toggles = [];
      window.addEventListener('zarn-recording-flow-event', (event) => window.__flow.push(event.detail));
      for (const name of events) await window.__ZARN_IPC__.listen(name, () => window.__toggles.push(name));
    }, TOGGLE_EVENTS);
  }

  async function activate(windowId) {
    await road.x11('xdotool', ['windowactivate', '--sync', windowId]);
  }

  // One dictation in the text field, started and stopped with `keys`; answers the relay's session.
  async function dictateInField(keys) {
    await activate(road.fieldWindow);
    await clearFlow(road);
    road.relay.reset();
    await pressShortcut(road, keys);
    await waitFor('the recording to reach the relay', () => road.relay.sessions.some((s) => s.start !== null), { timeoutMs: 15000 });
    await sleep(2000);
    await pressShortcut(road, keys);
    await idle(road);
    assert.equal(road.relay.sessions.length, 1, 'one dictation');
    return road.relay.sessions[0];
  }

  before(async () => {
    road.account = await startAccountDouble({ port: Number(new URL(accountUrl).port) });
    road.account.respond('GET', VOICE_USAGE, voiceUsage('faithful'));
    road.relay = await startRelayDouble({ port: Number(new URL(RELAY_DOUBLE_TEST_URL).port) });
    const session = await startRoadDesktop(road, 'trigger');
    const { mic } = await startPulse(session, ['mic']);
    feedForever(session, 'mic', mic, speechFile(session));

    // The other program the dictations go into.
    const field = spawn(process.env.ZARN_TEXT_FIELD_PROGRAM, ['--text', 'Notes: '], { env: session.baseEnv(), stdio: 'ignore', detached: true });
    session.children.push(field);
    road.fieldWindow = await waitFor('the text field window', async () => {
      const found = await road.x11('xdotool', ['search', '--name', '^text field$']).catch(() => '');
      return found.trim().split('\n').filter(Boolean)[0];
    });

    road.app = await session.launch({ env: { ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL: '1' } });
    await road.app.connect();
    main = await road.app.page(MAIN_URL);
    road.main = main;
  });

  after(async () => {
    await road.session?.stop();
    await road.relay?.stop();
    await road.account?.stop();
  });

  it('teaches Right Control on a fresh data folder, and after sign-in Right Control dictates in another program', async () => {
    await main.waitForSelector('.wz-root', { timeout: 30000 });
    for (let step = 0; step < WIZARD_STEPS; step += 1) {
      await waitFor(`wizard step ${step + 1}`, () => main.evaluate((count) => document.body.innerText.includes(count), `${step + 1} / ${WIZARD_STEPS}`));
      const shown = await main.evaluate(() => document.querySelector('.wz-root').innerText);
      if (step !== DICTIONARY_STEP) assert.match(shown, /Right Control/, `wizard step ${step + 1} names the trigger`);
      assert.doesNotMatch(shown, /Shift\+Space|Custom Shortcut/, `wizard step ${step + 1} names no other trigger`);
      if (step === 3) {
        // The practice, started and stopped with the key the wizard taught.
        await waitFor('the talk button', () => main.evaluate(() => document.querySelector('.wz-talk')?.dataset.phase === 'idle'));
        // The step starts listening to the key as it shows, in the click that brought it: a
        // command sent now is answered after that registration.
        await invoke(main, 'is_recording_active', {});
        await road.x11('xdotool', ['key', RIGHT_CONTROL]);
        await waitFor('the practice recording', () => main.evaluate(() => document.querySelector('.wz-talk')?.dataset.phase === 'recording'), { timeoutMs: 15000 });
        await sleep(2500);
        await road.x11('xdotool', ['key', RIGHT_CONTROL]);
        await waitFor('the practice to finish', () => main.evaluate(() => document.querySelector('.wz-talk')?.dataset.phase === 'done'), { timeoutMs: 30000 });
      }
      await waitFor('the primary button enabled', () => main.evaluate(() => document.querySelector('.wz-primary')?.disabled === false));
      // The window takes each step's size once the step shows, which moves the button: it is
      // clicked where it is then, not where it was a moment before.
      await main.$eval('.wz-primary', (button) => button.click());
    }

    await main.waitForSelector('input[type="email"]', { timeout: 20000 });
    await main.type('input[type="email"]', 'ada@example.test');
    await main.locator('button::-p-text(Send code)').click();
    await main.waitForSelector('input[inputmode="numeric"]');
    await main.type('input[inputmode="numeric"]', '123456');
    await main.locator('button::-p-text(Verify & sign in)').click();
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
    await watchPage();
    await waitFor('the voice usage', () => road.account.requests.some((r) => r.pathname === VOICE_USAGE));

    await openPage(main, 'Settings');
    await main.waitForSelector(FAITHFUL_BUTTON);
    await waitFor('Right Control on the settings page', async () => (await buttonText(FAITHFUL_BUTTON)) === 'Right Control');
    assert.equal(await buttonText(FORMATTED_BUTTON), 'CommandOrControl+Shift+F');
    const stored = await main.evaluate(() => ({
      settings: JSON.parse(window.localStorage.getItem('zarn-voice.settings') ?? 'null'),
      pending: window.localStorage.getItem('zarn-voice.remote-default-mode-pending'),
    }));
    assert.equal(stored.settings?.recordingTrigger, 'right_control');
    assert.equal(stored.pending, null, 'the first-run mark is used up');
    await screenshot('settings-after-sign-in');

    const dictation = await dictateInField(RIGHT_CONTROL);
    assert.equal(dictation.stop?.enhancementMode, 'faithful');
    assert.ok(dictation.frames.length > 0, 'audio reached the relay');
  });

  it('saves from a capture only the keys pressed, says why a capture is refused, and fires nothing', async () => {
    const [mainWindow] = await waitForWindows(road.session, 'ZARN Voice');
    const capturing = async (button) => (await main.$(`${button}.recording`)) !== null;
    const startCapture = async (button) => {
      await activate(mainWindow);
      await main.click(button);
      await main.waitForSelector(`${button}.recording`);
      await main.evaluate(() => { window.__toggles.length = 0; });
      await clearFlow(road);
      road.relay.reset();
    };
    const stored = async () => {
      const saved = await main.evaluate(() => JSON.parse(window.localStorage.getItem('zarn-voice.settings')));
      return [saved.recordingTrigger, saved.hotkey, saved.formattedDictationTrigger, saved.formattedDictationHotkey];
    };
    const storeTriggers = async (triggers) => {
      if (JSON.stringify(await stored()) === JSON.stringify(triggers)) return;
      await main.evaluate((values) => {
        const saved = JSON.parse(window.localStorage.getItem('zarn-voice.settings'));
        [saved.recordingTrigger, saved.hotkey, saved.formattedDictationTrigger, saved.formattedDictationHotkey] = values;
        window.localStorage.setItem('zarn-voice.settings', JSON.stringify(saved));
      }, triggers);
      await main.reload();
      await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
      await watchPage();
      await openPage(main, 'Settings');
      await main.waitForSelector(FAITHFUL_BUTTON);
    };
    const faithfulAlert = () => main.evaluate(() => document.querySelector('.settings-hotkey-panel ~ .settings-alert')?.textContent ?? '');
    const nothingFired = async (where) => {
      await sleep(1500);
      assert.deepEqual(await toggles(), [], `${where}: no trigger fired`);
      assert.ok(!(await flowTypes(road)).includes('power-profile-session-started'), `${where}: no recording started`);
      assert.equal(road.relay.sessions.length, 0, `${where}: nothing reached the relay`);
    };

    // Escape cancels: the formatted shortcut's grab is back and starts a formatted dictation.
    await startCapture(FAITHFUL_BUTTON);
    await road.x11('xdotool', ['key', 'Escape']);
    await waitFor('the capture to end', async () => !(await capturing(FAITHFUL_BUTTON)));
    await nothingFired('Escape');
    assert.equal(await buttonText(FAITHFUL_BUTTON), 'Right Control');
    assert.equal((await dictateInField(FORMATTED_SHORTCUT)).stop?.enhancementMode, 'formatted');

    const FAITHFUL_TAKEN = 'Already used by the formatted dictation shortcut';
    const FORMATTED_TAKEN = 'Already used by the faithful dictation shortcut';
    const ELSEWHERE = "Couldn't register that shortcut. Pick a different key combination.";
    const REASONS = [FAITHFUL_TAKEN, FORMATTED_TAKEN, ELSEWHERE];
    const FIRST = ['right_control', 'CommandOrControl+Shift+Space', 'shortcut', 'CommandOrControl+Shift+F'];
    const AFTER_CHORD = ['right_control', 'CommandOrControl+Shift+Space', 'shortcut', 'Left Control+Left Option+K'];
    const AFTER_SHIFT_F = ['shortcut', 'Left Control+Left Shift+F', 'shortcut', 'Left Control+Left Option+K'];
    // [what is captured, the control, the keys, what the control shows, the stored triggers after
    // it (faithful kind and text, formatted kind and text)]. A refused capture goes on, saves
    // nothing and shows why; an accepted one ends and shows what it saved. The keys of a grabbed
    // shortcut reach the capture: the capture lets the grabs go.
    const rows = [
      ['the formatted trigger\'s keys (grabbed)', FAITHFUL_BUTTON, FORMATTED_SHORTCUT, FAITHFUL_TAKEN, FIRST],
      ['the faithful trigger\'s key', FORMATTED_BUTTON, RIGHT_CONTROL, FORMATTED_TAKEN, FIRST],
      ['a window manager\'s key', FORMATTED_BUTTON, WINDOW_MANAGER_KEYS, ELSEWHERE, FIRST],
      ['a window manager\'s key', FAITHFUL_BUTTON, WINDOW_MANAGER_KEYS, ELSEWHERE, FIRST],
      ['a free chord', FORMATTED_BUTTON, 'ctrl+alt+k', 'Left Control+Left Option+K', AFTER_CHORD],
      ['the keys the formatted trigger gave up', FAITHFUL_BUTTON, FORMATTED_SHORTCUT, 'Left Control+Left Shift+F', AFTER_SHIFT_F],
      ['the faithful trigger\'s keys (watched by the hook)', FORMATTED_BUTTON, FORMATTED_SHORTCUT, FORMATTED_TAKEN, AFTER_SHIFT_F],
      ['a single modifier', FAITHFUL_BUTTON, RIGHT_CONTROL, 'Right Control', ['right_control', ...AFTER_SHIFT_F.slice(1)]],
    ];
    const failures = [];
    let before = FIRST;
    for (const [index, [what, button, keys, text, triggers]] of rows.entries()) {
      // Each row starts from the triggers the rows before it leave; where a capture saved
      // something else, the triggers it expects are put back, so that each row is judged alone.
      await storeTriggers(before);
      before = triggers;
      const control = button === FAITHFUL_BUTTON ? 'faithful' : 'formatted';
      const row = `${control} control, ${what} (${keys})`;
      const refused = REASONS.includes(text);
      // The faithful control's reason is the line under the two rows; the formatted control
      // shows its own in its button while it captures.
      const shown = () => (refused && button === FAITHFUL_BUTTON ? faithfulAlert() : buttonText(button));
      await startCapture(button);
      await road.x11('xdotool', ['key', keys]);
      const outcome = async () => ({ shown: await shown(), capturing: await capturing(button), stored: await stored() });
      const seen = await waitFor(`${row}: its outcome`, async () => {
        const now = await outcome();
        return now.shown === text && now.capturing === refused ? now : null;
      }, { timeoutMs: 10000 }).catch(outcome);
      await nothingFired(row);
      seen.stored = await stored();
      if (keys === WINDOW_MANAGER_KEYS) {
        // The window manager acted on its keys too (it hides every window); they bring them back.
        await road.x11('xdotool', ['key', keys]);
        await waitFor(`${row}: the main window back`, async () => (await findWindows(road.session, 'ZARN Voice')).includes(mainWindow));
      }
      if (refused) await screenshot(`capture-${index + 1}-refused-${control}`);
      // The next row starts afresh; Escape, given to the page itself, ends a capture that goes on.
      if (await capturing(button)) await main.keyboard.press('Escape');
      await waitFor(`${row}: the capture to end`, async () => !(await capturing(button)));
      const expected = { shown: text, capturing: refused, stored: triggers };
      if (JSON.stringify(seen) !== JSON.stringify(expected)) failures.push({ row, seen, expected });
    }
    if (failures.length > 0) console.log(JSON.stringify(failures, null, 1));
    assert.deepEqual(failures, [], 'every capture saves only what was pressed and shows why it was refused');

    // What the captures saved answers: the formatted chord starts a formatted dictation.
    assert.equal((await dictateInField('ctrl+alt+k')).stop?.enhancementMode, 'formatted');
  });

  it('gives the single key to the formatted dictation when that is the account\'s default', async () => {
    // The first run again, now with an account whose default is the formatted dictation.
    road.account.respond('GET', VOICE_USAGE, voiceUsage('formatted'));
    await main.evaluate(() => {
      window.localStorage.removeItem('zarn-voice.settings');
      window.localStorage.setItem('zarn-voice.remote-default-mode-pending', '1');
    });
    const asked = road.account.requests.filter((r) => r.pathname === VOICE_USAGE).length;
    // The page goes while a capture holds the triggers off: the page that follows has them back.
    await main.click(FAITHFUL_BUTTON);
    await main.waitForSelector(`${FAITHFUL_BUTTON}.recording`);
    await main.reload();
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
    await watchPage();
    await waitFor('the voice usage', () => road.account.requests.filter((r) => r.pathname === VOICE_USAGE).length > asked);
    await openPage(main, 'Settings');
    await main.waitForSelector(FORMATTED_BUTTON);
    await waitFor('Right Control as the formatted trigger', async () => (await buttonText(FORMATTED_BUTTON)) === 'Right Control');
    assert.equal(await buttonText(FAITHFUL_BUTTON), 'CommandOrControl+Shift+Space');
    await screenshot('settings-formatted-default');

    const dictation = await dictateInField(RIGHT_CONTROL);
    assert.equal(dictation.stop?.enhancementMode, 'formatted');
  });
});
