// The main page's renderer killed at each moment of a dictation, into a GTK 3 field: as the
// recording starts, as it stops, and while its text is pasted into a program that is stopped
// (alone, and with the next text waiting behind it). Every dictation the page loses is either
// named to the user once (no recording left running, no file left behind) or, when its text was
// in, copied by the page that comes back with the notice that shows it; the stopped program's
// late paste never brings the clipboard from before the dictation.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { invoke, sleep, waitFor } from './harness.mjs';
import {
  clearFlow,
  FIELD_TEXT,
  fieldText,
  flowTypes,
  mainAlert,
  prepareField,
  pressShortcut,
  recordingFiles,
  recordUntilRecording,
  skip,
  startDictationRoad,
  stopDictationRoad,
} from './dictationRoad.mjs';
import { killRenderers, lastNotice, pagesBack } from './pagesBack.mjs';

const LOST_RECORDING = 'Your last dictation was lost because ZARN Voice stopped while recording it. Please dictate it again.';
const LOST_TRANSCRIPTION = 'Your last dictation was lost because ZARN Voice stopped while transcribing it. Please dictate it again.';

describe('the main page gone during a dictation', { timeout: 400000, skip }, () => {
  let road;
  const screenshot = (name) => road.main.screenshot({ path: path.join(road.session.outputDir, `${name}.png`) });
  const noticeShot = (name) => road.notice.screenshot({ path: path.join(road.session.outputDir, `${name}.png`), omitBackground: true });
  const recording = async () => (await invoke(road.main, 'is_recording_active', {})).value;
  const clipboardText = () => road.x11('xclip', ['-selection', 'clipboard', '-o', '-t', 'UTF8_STRING']).catch(() => '');
  const undelivered = () => road.main.evaluate(() => window.localStorage.getItem('zarn-voice.undelivered-texts'));
  // Polled often: the moment to kill at may last only a few tens of milliseconds.
  const flowReaches = (type) => waitFor(`"${type}"`, async () => (await flowTypes(road)).includes(type), { intervalMs: 5, timeoutMs: 15000 });

  before(async () => {
    road = await startDictationRoad('page_gone', { gtkField: true });
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  // Named once: in the main alert and a notice, and nothing of the dictation is left running.
  async function namedOnce(message, shot) {
    await pagesBack(road);
    await waitFor('the main alert', async () => (await mainAlert(road)) === `!${message}`);
    await waitFor('the notice', async () => (await lastNotice(road)) === message, { timeoutMs: 10000 });
    await road.main.$eval('[role="alert"]', (line) => line.scrollIntoView());
    await screenshot(shot);
    assert.equal(await recording(), false);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0, { timeoutMs: 10000 });
    assert.equal(fieldText(road), FIELD_TEXT);
    // Once: a page loaded after this one says nothing of it.
    await road.main.reload();
    await pagesBack(road);
    await sleep(1000);
    assert.equal(await mainAlert(road), '');
  }

  it('names the dictation once when the renderer is killed as the recording starts, and leaves no recording running', async () => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    await pressShortcut(road);
    await flowReaches('toggle-start-recording');
    await killRenderers(road);
    await namedOnce(LOST_RECORDING, 'killed-while-starting');
  });

  it('names the dictation once when the renderer is killed as the recording stops', async () => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    // The text would come after the page is gone anyway.
    road.relay.script({ finalText: 'Too late', finalDelayMs: 5000 });
    await recordUntilRecording(road);
    await sleep(1500);
    await pressShortcut(road);
    await flowReaches('toggle-stop-recording');
    await killRenderers(road);
    await namedOnce(LOST_TRANSCRIPTION, 'killed-while-stopping');
  });

  // The field's program is stopped once the stop has read it, so that the paste's keys wait in
  // its queue; answers the texts' delivery steps seen before the kill.
  async function killDuringPasteToStoppedField(texts) {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    // Late enough for the field's program to be stopped before the text arrives.
    road.relay.script({ finalText: texts[0], finalDelayMs: 1000 });
    await recordUntilRecording(road);
    await waitFor('the relay connection', () => road.relay.sessions.length === 1);
    await sleep(1200);
    await pressShortcut(road);
    await flowReaches('toggle-transcribe-started');
    process.kill(road.field.pid, 'SIGSTOP');
    await flowReaches('toggle-paste-started');
    if (texts.length > 1) {
      // The next dictation while the first paste waits for the stopped program.
      road.relay.script({ finalText: texts[1] });
      await pressShortcut(road);
      await waitFor('the second recording', async () => (await flowTypes(road)).filter((type) => type === 'recording-started').length === 2);
      await sleep(1200);
      await pressShortcut(road);
      await waitFor('the second text', async () => (await flowTypes(road)).filter((type) => type === 'toggle-transcription-complete').length === 2, { timeoutMs: 20000 });
    } else {
      await sleep(1000);
    }
    const before = await flowTypes(road);
    await killRenderers(road);
    return before;
  }

  // The program woke and ran the paste keys it had queued: whatever its field took then, it is
  // never the clipboard the user had before the dictation. Whether the keys' late request is
  // still served is the clipboard owner's matter; the text is on the clipboard either way.
  async function fieldAfterWaking(texts) {
    await sleep(3000);
    const field = fieldText(road);
    console.log(`the field after the program woke: "${field}"`);
    assert.ok(field.startsWith(FIELD_TEXT), field);
    const pasted = field.slice(FIELD_TEXT.length);
    assert.doesNotMatch(pasted, /copied earlier/);
    assert.equal(pasted.replaceAll(texts.join(' '), '').replaceAll(texts.at(-1), ''), '', `only dictated text was pasted: "${pasted}"`);
  }

  it('copies the text it was pasting into a stopped program when the renderer is killed, and the program\'s late paste never brings the old clipboard', async () => {
    const text = 'Kept through the end of the page';
    try {
      await killDuringPasteToStoppedField([text]);
      await pagesBack(road);
      await waitFor('the copy notice', async () => (await lastNotice(road)) === text, { timeoutMs: 15000 });
      await waitFor('the text on the clipboard', async () => (await clipboardText()) === text);
      assert.equal(await undelivered(), null);
      await noticeShot('copied-after-killed-paste');
    } finally {
      process.kill(road.field.pid, 'SIGCONT');
    }
    await fieldAfterWaking([text]);
  });

  it('copies every text not yet delivered when the renderer is killed while one is pasted into a stopped program and the next waits behind it', async () => {
    const texts = ['First of two.', 'Second of two.'];
    let firstCopiedBefore = false;
    try {
      const before = await killDuringPasteToStoppedField(texts);
      await pagesBack(road);
      // The first text is copied now with the second, or, when its paste's time was over before
      // the second text came (the next dictation's steps wait on the stopped program too), it
      // was copied by the page before it went.
      const notice = await waitFor('the copy notice', async () => {
        const shown = await lastNotice(road);
        return shown?.endsWith(texts[1]) ? shown : null;
      }, { timeoutMs: 15000 });
      firstCopiedBefore = before.includes('toggle-copy-succeeded');
      assert.equal(notice, firstCopiedBefore ? texts[1] : texts.join(' '), before.join(','));
      await waitFor('the texts on the clipboard', async () => (await clipboardText()) === notice);
      assert.equal(await undelivered(), null);
      await noticeShot('copied-after-killed-queued-paste');
      console.log(`first text copied before the page went: ${firstCopiedBefore}; copied after: "${notice}"`);
    } finally {
      process.kill(road.field.pid, 'SIGCONT');
    }
    await fieldAfterWaking(texts);
  });
});
