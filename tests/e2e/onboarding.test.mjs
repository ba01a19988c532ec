// A new user's first start: the real program on a fresh data folder shows the onboarding
// wizard first. Its six steps are walked through the page in English, the practice sentence
// spoken into a private PulseAudio with the recording trigger pressed and transcribed by the
// relay double; then again in Traditional Chinese with the relay refusing, so that the
// practice text comes from the anonymous upload. Finishing lands in the signed-out view, and a
// restart goes straight there.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { invoke, repoRoot, Session, sleep, waitFor } from './harness.mjs';
import { feedForever, speechFile, startPulse } from './pulse.mjs';
import { accountUrl, MAIN_URL, skip } from './dictationRoad.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';
import { RELAY_DOUBLE_TEST_URL, startRelayDouble } from '../doubles/relay-double.mjs';

const execFileAsync = promisify(execFile);
const RELAY_TEXT = 'Sure, I will pick up milk and eggs on the way back.';
const UPLOAD_TEXT = '好，回來的路上我會買牛奶和雞蛋。';
const TERMS = { en: 'Pangolin', 'zh-TW': '穿山甲' };
const DEMO_TOKEN_PATH = '/api/v1/voice-demo/token';
const UPLOAD_PATH = '/api/v1/anonymous-demos';
const STEP_NAMES = ['welcome', 'permissions', 'hotkey', 'practice', 'dictionary', 'done'];
// On Linux only the microphone can be missing: the permissions step asks for that one alone.
const STEP_TITLES = ['welcomeTitle', 'permTitleWindows', 'hotkeyTitle', 'dictateTitle', 'dictTitle', 'doneTitle'];
const PRIMARY_LABELS = ['nextStartSetup', 'nextContinue', 'nextContinue', 'nextContinue', 'nextAddAndContinue', 'nextEnter'];
const PRACTICE = 3;
const DICTIONARY = 4;
const LAST = 5;
// English words a translated wizard may still show: the product and its platform, the seed and
// suggested terms, and the key names, which read as the keys are labelled.
const KEPT_IN_ENGLISH = /ZARN|Voice|Linux|Deri|Voz|Slack|Figma|OKR|KPI|Esc|Right Control/gi;

function strings(language) {
  const read = (file) => JSON.parse(fs.readFileSync(path.join(repoRoot, 'ui', 'src', 'i18n', 'locales', language, file), 'utf8'));
  const appName = read('common.json').productName;
  const wizard = read('desktop.json').wizard;
  return { wizard, text: (key) => wizard[key].replace('{{appName}}', appName) };
}

describe('onboarding', { timeout: 400000, skip }, () => {
  let session;
  let account;
  let relay;
  let app;
  let main;

  const screenshot = (name) => main.screenshot({ path: path.join(session.outputDir, `${name}.png`) });
  const heading = () => main.evaluate(() => document.querySelector('.wz-content h1')?.textContent ?? null);
  const primary = () => main.evaluate(() => {
    const button = document.querySelector('.wz-primary');
    return button ? { label: button.textContent.trim(), disabled: button.disabled } : null;
  });
  const reply = () => main.evaluate(() => document.querySelector('.wz-message-reply')?.textContent ?? '');

  async function launch() {
    // The recording trigger pressed through XTest counts as a person's press.
    app = await session.launch({ name: `app-${session.children.length + 1}`, env: { ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL: '1' } });
    await app.connect();
    main = await app.page(MAIN_URL);
  }

  // The two ways to start and stop the practice recording: the recording trigger pressed
  // through XTest (the default trigger, Right Control), or the talk button clicked.
  const toggles = {
    shortcut: () => execFileAsync('xdotool', ['key', 'Control_R'], { env: session.baseEnv() }),
    button: () => main.$eval('.wz-talk', (talk) => talk.click()),
  };

  // Records the practice sentence from the microphone and waits for `text` in the reply.
  async function practise(text, language, toggle) {
    const { wizard } = strings(language);
    await waitFor('the talk button', () => main.evaluate(() => document.querySelector('.wz-talk')?.dataset.phase === 'idle'));
    // The step starts listening to the trigger as it shows, in the click that brought it: a
    // command sent now is answered after that registration.
    await invoke(main, 'is_recording_active', {});
    await toggle();
    await waitFor('the recording', () => main.evaluate(() => document.querySelector('.wz-talk')?.dataset.phase === 'recording'), { timeoutMs: 15000 });
    await sleep(3000);
    await toggle();
    await waitFor(`"${text}" in the reply`, async () => (await reply()).includes(text), { timeoutMs: 30000 });
    await waitFor('the done note', () => main.evaluate((done) => document.body.innerText.includes(done), wizard.dictateDoneMessage));
  }

  // Nothing sticks out of the narrow window: neither the page nor a button's label.
  async function assertNothingOverflows(where) {
    const overflow = await main.evaluate(() => {
      const area = document.querySelector('.wz-content-area');
      const clipped = [...document.querySelectorAll('.wz-root button, .wz-root kbd')]
        .filter((element) => element.scrollWidth > element.clientWidth + 1)
        .map((element) => element.textContent.trim());
      return {
        width: window.innerWidth,
        page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        content: area.scrollWidth - area.clientWidth,
        clipped,
      };
    });
    assert.equal(overflow.width, 760, `${where}: the wizard's window width`);
    assert.deepEqual({ page: overflow.page, content: overflow.content, clipped: overflow.clipped }, { page: 0, content: 0, clipped: [] }, where);
  }

  // Walks the six steps through the page from the welcome step to the done step, with a
  // screenshot of each; the practice step is toggled by `toggle` and waits for `practiceText`.
  async function walkSteps(language, practiceText, toggle) {
    const { wizard, text } = strings(language);
    for (let step = 0; step <= LAST; step += 1) {
      const where = `${language} step ${step + 1} (${STEP_NAMES[step]})`;
      await waitFor(where, async () => (await heading()) === wizard[STEP_TITLES[step]]);
      if (step === PRACTICE) {
        assert.equal((await primary()).disabled, true, `${where}: no going on before one dictation`);
        await practise(practiceText, language, toggle);
      }
      if (step === DICTIONARY) {
        await main.type('.wz-term-entry input', TERMS[language]);
        await main.locator('.wz-term-entry button').click();
        await waitFor('the added term', () => main.evaluate((term) => [...document.querySelectorAll('.wz-chip span')].some((chip) => chip.textContent === term), TERMS[language]));
      }
      // The typed welcome sentence complete, the window at this step's height.
      await waitFor(`${where}: the typing to end`, () => main.evaluate(() => !document.querySelector('.wz-caret')));
      await sleep(500);
      await assertNothingOverflows(where);
      if (language !== 'en') {
        const shown = (await main.evaluate(() => document.querySelector('.wz-root').innerText)).replaceAll(KEPT_IN_ENGLISH, '');
        assert.doesNotMatch(shown, /[A-Za-z]{3,}/, `${where}: everything is translated`);
      }
      await screenshot(`step-${step + 1}-${STEP_NAMES[step]}-${language}`);
      await waitFor(`${where}: the primary button enabled`, async () => (await primary())?.disabled === false);
      assert.equal((await primary()).label, text(PRIMARY_LABELS[step]), `${where}: the primary button`);
      // The window takes each step's size once the step shows, which moves the button: it is
      // clicked where it is then, not where it was a moment before.
      if (step < LAST) await main.$eval('.wz-primary', (button) => button.click());
    }
  }

  before(async () => {
    account = await startAccountDouble({ port: Number(new URL(accountUrl).port) });
    relay = await startRelayDouble({ port: Number(new URL(RELAY_DOUBLE_TEST_URL).port) });
    relay.script({ finalText: RELAY_TEXT });
    session = await new Session('onboarding').start();
    await session.startBus();
    const { mic } = await startPulse(session, ['mic']);
    feedForever(session, 'mic', mic, speechFile(session));
    await launch();
  });

  after(async () => {
    await session?.stop();
    await relay?.stop();
    await account?.stop();
  });

  it('walks a fresh data folder through the six steps, the practice dictated with the recording trigger and transcribed by the relay', async () => {
    // A page that starts in the wizard does not load the signed-in frame's code (its style
    // sheet comes with it) before the wizard is done.
    await waitFor('the wizard', () => main.evaluate(() => document.querySelector('.wz-root') !== null));
    assert.equal(await main.evaluate(() => document.querySelectorAll('link[href*="/MainShell-"]').length), 0, 'the signed-in frame\'s code was loaded');
    await walkSteps('en', RELAY_TEXT, toggles.shortcut);
    // The practice streamed with the demo token and asked for the formatted text; no request
    // carried a user token.
    assert.ok(account.requests.some((r) => r.pathname === DEMO_TOKEN_PATH), 'the demo token was asked for');
    const streamed = relay.sessions.find((s) => s.stop !== null);
    assert.equal(streamed?.start.token, 'demo-token');
    assert.equal(streamed.stop.enhancementMode, 'formatted');
    assert.ok(streamed.frames.length > 0, 'audio reached the relay');
    assert.ok(account.requests.every((r) => r.headers.authorization === undefined), 'no request carried a user token');
    assert.ok(!account.requests.some((r) => r.pathname === UPLOAD_PATH), 'nothing was uploaded while the relay answered');
  });

  it('shows the anonymous upload\'s text when the relay refuses, in Traditional Chinese, and finishes signed out', async () => {
    // As the settings would: the language choice is stored and the page loaded again, which
    // starts the unfinished wizard over.
    await main.evaluate(() => window.localStorage.setItem('zarn-voice-ui-locale', 'zh-TW'));
    await main.reload();
    relay.reset();
    relay.script({ closeOn: 'connect', closeCode: 1008, closeReason: 'demo token refused' });
    account.respond('POST', UPLOAD_PATH, { status: 200, body: { demo: { text: UPLOAD_TEXT } } });
    const since = account.requests.length;

    await walkSteps('zh-TW', UPLOAD_TEXT, toggles.button);
    assert.ok(relay.sessions.length > 0, 'the practice tried the relay first');
    assert.ok(relay.sessions.every((s) => s.start === null), 'the relay never took a start');
    const requests = account.requests.slice(since);
    const uploads = requests.filter((r) => r.pathname === UPLOAD_PATH);
    assert.equal(uploads.length, 1);
    const [upload] = uploads;
    assert.equal(upload.method, 'POST');
    // Anonymous: the client's own description, no user token, no organisation context.
    assert.match(upload.headers['client-info'] ?? '', /^desktop\/linux-x86_64\/\d/);
    assert.equal(upload.headers['x-active-context'], undefined);
    assert.ok(requests.every((r) => r.headers.authorization === undefined), 'no request carried a user token');
    const audio = upload.body.parts.find((part) => part.name === 'audio');
    assert.equal(audio.filename, 'recording.wav');
    assert.equal(audio.contentType, 'audio/wav');
    assert.equal(audio.value.bytes.subarray(0, 4).toString('latin1'), 'RIFF');
    assert.equal(audio.value.bytes.subarray(8, 12).toString('latin1'), 'WAVE');
    assert.ok(audio.value.size > 16000 * 2, `${audio.value.size} bytes uploaded`);

    await main.$eval('.wz-primary', (button) => button.click());
    await main.waitForSelector('input[type="email"]', { timeout: 20000 });
    assert.ok(await main.evaluate(() => document.querySelector('link[href*="/MainShell-"]') !== null), 'the signed-in frame came with its style sheet');
    await sleep(500);
    await screenshot('signed-out-after-onboarding-zh-TW');
  });

  it('goes straight to the signed-out view after a restart', async () => {
    await app.browser.disconnect();
    process.kill(-app.pid, 'SIGTERM');
    await app.waitForExit();
    await launch();
    await main.waitForSelector('input[type="email"]', { timeout: 20000 });
    assert.equal(await main.$('.wz-root'), null);
  });
});
