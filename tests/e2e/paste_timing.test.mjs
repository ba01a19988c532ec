// The paste meets the user's own keys and a target that wakes late, in the real program under
// Xvfb with openbox, a GTK 3 entry, the relay double and spoken audio; keys are pressed through
// XTest as a person presses them. Dictating sentence after sentence presses the next dictation's
// trigger just as the last text is pasted: each text still lands in the field. A paste that no
// key meets waits for nothing. A paste whose program is stopped past the paste's bound, its page
// killed meanwhile, leaves the dictated text on the clipboard, so the keys the program reads
// when it wakes paste what the user said, never the clipboard they had before.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
  CLIPBOARD,
  clipboardContents,
  deliveryDecisions,
  dictateBackToBack,
  FIELD_TEXT,
  fieldText,
  flowTypes,
  idle,
  noticeText,
  pasteKeyWaitLines,
  pressShortcut,
  RIGHT_CONTROL_TRIGGER,
  setFormattedTrigger,
  SHORTCUT_TRIGGER,
  skip,
  startDictationRoad,
  startRecordingIntoField,
  stopDictationRoad,
} from './dictationRoad.mjs';
import { sleep, waitFor } from './harness.mjs';

// How often the program's log says that a paste left its text on the clipboard.
const leftTextLines = (road) => (road.app.log().match(/^.*\[app_lib::clipboard\]\[WARN\] The target program did not fetch the pasted text within \d+ ms; the text stays on the clipboard for a late paste$/gm) ?? []).length;

describe('the paste and the user\'s keys', { timeout: 280000, skip }, () => {
  let road;

  before(async () => {
    road = await startDictationRoad('paste_timing', { gtkField: true });
    await setFormattedTrigger(road, 'right_control', '');
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  // Ten dictations in a row into the GTK entry, each next press 100–200 ms after the text before.
  async function dictateTenInARow(trigger, t) {
    const outcome = await dictateBackToBack(road, { window: road.fieldWindow, report: road.report }, trigger, 10);
    t.diagnostic(`${trigger.name}: ${outcome.pasted} of 10 pasted; the next press ${outcome.pressDelays.join(', ')} ms after each text`);
    assert.ok(outcome.fieldHoldsThePasted, `the field holds ${JSON.stringify(fieldText(road))}`);
    return outcome;
  }

  it('pastes a dictation that nothing meets without waiting for keys', async () => {
    const linesBefore = pasteKeyWaitLines(road).length;
    await startRecordingIntoField(road, 'Nothing held.');
    await sleep(1200);
    await pressShortcut(road);
    await idle(road);
    await waitFor('the text in the field', () => fieldText(road) === `${FIELD_TEXT}Nothing held.`, { timeoutMs: 5000 });
    assert.deepEqual(await deliveryDecisions(road), [{ outcome: 'pasted' }]);
    // No key was down when its keys went out: the paste waited for none.
    assert.equal(pasteKeyWaitLines(road).length, linesBefore, pasteKeyWaitLines(road).join('\n'));
    await waitFor('the clipboard back', async () => JSON.stringify(await clipboardContents(road)) === JSON.stringify(CLIPBOARD));
  });

  it('pastes ten dictations in a row whose next shortcut press comes 100–200 ms after each text', async (t) => {
    const { pasted } = await dictateTenInARow(SHORTCUT_TRIGGER, t);
    assert.ok(pasted >= 9, `${pasted} of 10 pasted`);
    // The presses met pastes: the program's log says how long their keys waited.
    assert.ok(pasteKeyWaitLines(road).length > 0, 'no paste waited for the user\'s keys');
  });

  // Right Control takes no grab: a Control+V sent while it is down is still a Control+V.
  it('pastes ten dictations in a row by Right Control pressed 100–200 ms after each text', async (t) => {
    const { pasted } = await dictateTenInARow(RIGHT_CONTROL_TRIGGER, t);
    assert.ok(pasted >= 9, `${pasted} of 10 pasted`);
  });

  // Paste, then stop the field's program before the keys reach it and wake it 4 s later, past the
  // paste's bound; `meanwhile` runs 1 s into the paste.
  async function pasteIntoAStoppedProgram(text, meanwhile = async () => {}) {
    const leftBefore = leftTextLines(road);
    await startRecordingIntoField(road, text);
    await sleep(1200);
    await pressShortcut(road);
    await waitFor('the paste to start', async () => (await flowTypes(road)).includes('toggle-paste-started'), { intervalMs: 10 });
    // The keys go out 300 ms into the paste.
    process.kill(road.field.pid, 'SIGSTOP');
    const stoppedAt = Date.now();
    try {
      await sleep(1000);
      await meanwhile();
      await sleep(stoppedAt + 4000 - Date.now());
    } finally {
      process.kill(road.field.pid, 'SIGCONT');
    }
    await waitFor('the late paste in the field', () => fieldText(road) !== FIELD_TEXT, { timeoutMs: 10000 })
      .catch(() => assert.fail('the keys read late pasted nothing'));
    assert.equal(fieldText(road), `${FIELD_TEXT}${text}`);
    assert.equal((await clipboardContents(road)).UTF8_STRING, text);
    assert.equal(leftTextLines(road), leftBefore + 1);
  }

  // The page copies the text with its notice; the copy keeps the paste's text where it was.
  it('pastes the dictated text into a program stopped past the paste when it wakes, and copies it with its notice', async () => {
    const text = 'Said while it was stopped.';
    await pasteIntoAStoppedProgram(text);
    await waitFor('the copy', async () => (await flowTypes(road)).includes('toggle-copy-succeeded'));
    assert.deepEqual(await deliveryDecisions(road), [{ outcome: 'copied', reason: 'paste-not-fetched' }]);
    await waitFor('the copy notice', async () => (await noticeText(road)) === text);
  });

  // Last: the page does not come back for checks after it.
  it('leaves the text on the clipboard for a program stopped past the paste, its page killed meanwhile', async () => {
    await pasteIntoAStoppedProgram('Said while it slept.', async () => {
      const renderers = road.app.rendererPids();
      assert.ok(renderers.length > 0, 'the program has a renderer');
      for (const pid of renderers) process.kill(pid, 'SIGKILL');
    });
    assert.ok(road.app.isRunning(), 'the program is still running');
  });
});
