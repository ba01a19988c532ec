// Faults that end a part of the real program or the program itself: its page renderer killed
// during a dictation and while idle (the pages come back and the dictation road works again),
// and the session ending the program with SIGTERM (a setting changed just before is kept, and the
// clipboard the program held goes to the desktop's clipboard manager).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';

import { findWindows, invoke, sleep, testBuild, waitFor, waitForWindows } from './harness.mjs';
import {
  CLIPBOARD,
  clearFlow,
  clipboardContents,
  FIELD_TEXT,
  fieldText,
  idle,
  MAIN_URL,
  mainAlert,
  prepareField,
  pressShortcut,
  recordingFiles,
  recordUntilRecording,
  skip,
  startDictationRoad,
  stopDictationRoad,
} from './dictationRoad.mjs';
import { openPage } from './pageNav.mjs';
import { killRenderers, lastNotice, pagesBack } from './pagesBack.mjs';

const RELAY_TEXT = 'Back again';
const PASTE_SWITCH = 'input[role="switch"][aria-label="Paste After Transcription"]';

// Started with the session's display; answers the process and its output so far, as it grows.
function startProgram(road, program, args = []) {
  const child = spawn(program, args, { env: road.session.baseEnv(), stdio: ['ignore', 'pipe', 'inherit'], detached: true });
  road.session.children.push(child);
  const output = { text: '' };
  child.stdout.on('data', (chunk) => { output.text += chunk.toString(); });
  return { child, output };
}

function clipboardManagerProgram() {
  return process.env.ZARN_E2E_CLIPBOARD_MANAGER ?? path.join(testBuild, 'tests', 'e2e', 'zarn-e2e-clipboard-manager');
}

describe('a killed renderer and the end of the session', { timeout: 280000, skip }, () => {
  let road;

  before(async () => {
    road = await startDictationRoad('crash_and_quit');
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  it('ends a dictation whose renderer is killed: files gone, overlay hidden, Escape free, and the page back', async () => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    await recordUntilRecording(road);
    await sleep(1000);
    assert.equal(recordingFiles(road).length, 2);
    assert.equal((await findWindows(road.session, 'Recording Overlay')).length, 1, 'the overlay shows the recording');

    await killRenderers(road);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0, { timeoutMs: 10000 });
    await waitFor('the overlay to hide', async () => (await findWindows(road.session, 'Recording Overlay')).length === 0);

    // Escape reaches another program again: a window of xev's own, in front, reports the press.
    const probe = startProgram(road, 'xev', ['-event', 'keyboard', '-name', 'escape probe']);
    const [probeWindow] = await waitForWindows(road.session, 'escape probe');
    await road.x11('xdotool', ['windowactivate', '--sync', probeWindow]);
    await road.x11('xdotool', ['key', 'Escape']);
    await waitFor('the probe to see Escape', () => /KeyPress event[\s\S]*Escape/.test(probe.output.text), { timeoutMs: 5000 });
    probe.child.kill();

    await pagesBack(road);
    // The dictation is named to the user once, in the main alert and in a notice.
    const lost = 'Your last dictation was lost because ZARN Voice stopped while recording it. Please dictate it again.';
    await waitFor('the main alert', async () => (await mainAlert(road)) === `!${lost}`);
    await waitFor('the notice', async () => (await lastNotice(road)) === lost, { timeoutMs: 10000 });
    await road.main.$eval('[role="alert"]', (alert) => alert.scrollIntoView());
    await road.main.screenshot({ path: path.join(road.session.outputDir, 'main-after-killed-dictation.png') });
    assert.deepEqual(await invoke(road.main, 'is_recording_active', {}), { ok: true, value: false });
    assert.match(road.app.log(), /\[app_lib::page_recovery\]\[ERROR\] The page of the window "main" is gone \(was killed/);
    assert.match(road.app.log(), /\[app_lib::page_recovery\]\[WARN\] The recording of the gone page is discarded/);
    assert.equal(fieldText(road), FIELD_TEXT);
  });

  it('tells the user of a dictation lost with its renderer while its text was on the way, and leaves none of its files', async () => {
    const lost = 'Your last dictation was lost because ZARN Voice stopped while transcribing it. Please dictate it again.';
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    // The relay never answers the stop: the text is still on its way when the renderer ends.
    road.relay.script({ sendFinal: false });
    await recordUntilRecording(road);
    await sleep(1000);
    await pressShortcut(road);
    await waitFor('the relay to have the stop', () => road.relay.sessions[0]?.stop);
    assert.equal(recordingFiles(road).length, 2);

    await killRenderers(road);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0, { timeoutMs: 10000 });
    await pagesBack(road);
    await waitFor('the main alert', async () => (await mainAlert(road)) === `!${lost}`);
    await road.main.$eval('[role="alert"]', (alert) => alert.scrollIntoView());
    await road.main.screenshot({ path: path.join(road.session.outputDir, 'main-after-dictation-lost.png') });
    // The notice hides itself after a while: its window keeps the last one it was asked to show.
    await waitFor('the notice', () => lastNotice(road), { timeoutMs: 10000 }).then((text) => assert.equal(text, lost));
    assert.match(road.app.log(), /\[app_lib::page_recovery\]\[WARN\] The files of a dictation of the gone page are removed \(2 files\)/);
    assert.equal(fieldText(road), FIELD_TEXT);
  });

  it('loads the pages again after the renderer is killed while idle, and the trigger dictates again', async () => {
    const ends = (road.app.log().match(/The page of the window "main" is gone/g) ?? []).length;
    await killRenderers(road);
    await waitFor('the log line of the end', () => (road.app.log().match(/The page of the window "main" is gone/g) ?? []).length === ends + 1);
    await pagesBack(road);

    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    await recordUntilRecording(road);
    await waitFor('the overlay page to show the recording', () => road.overlay.evaluate(() => window.__ZARN_RECORDING_OVERLAY_MODE === 'recording'));
    await sleep(1500);
    await pressShortcut(road);
    await waitFor('the relay\'s text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`, { timeoutMs: 20000 });
    await idle(road);
    assert.deepEqual(await clipboardContents(road), CLIPBOARD);
  });

  it('quits on SIGTERM as on Quit: the setting changed just before is kept, the clipboard goes to the manager', async () => {
    // The clipboard is the program's since the dictation gave it back.
    const manager = startProgram(road, clipboardManagerProgram());
    await waitFor('the clipboard manager', () => manager.output.text.includes('ready'));

    await openPage(road.main, 'Settings');
    await road.main.waitForSelector(PASTE_SWITCH);
    assert.equal(await road.main.$eval(PASTE_SWITCH, (input) => input.checked), true);
    await road.main.click(PASTE_SWITCH);
    await waitFor('the switch off', () => road.main.$eval(PASTE_SWITCH, (input) => !input.checked));
    process.kill(road.app.pid, 'SIGTERM');
    assert.equal(await road.app.waitForExit(), 0);
    assert.match(manager.output.text, /saved [1-9]/);
    assert.match(road.app.log(), /\[framework\]\[INFO\] SIGTERM received: ending the application/);

    // The user's clipboard outlived the program.
    assert.deepEqual(await clipboardContents(road), CLIPBOARD);

    road.app = await road.session.launch({ name: 'app-again', env: { ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL: '1' } });
    await road.app.connect();
    road.main = await road.app.page(MAIN_URL);
    await road.main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
    const stored = await road.main.evaluate(() => JSON.parse(window.localStorage.getItem('zarn-voice.settings') ?? 'null'));
    assert.equal(stored?.pasteAfterTranscription, false);
    await openPage(road.main, 'Settings');
    await road.main.waitForSelector(PASTE_SWITCH);
    assert.equal(await road.main.$eval(PASTE_SWITCH, (input) => input.checked), false);
  });
});
