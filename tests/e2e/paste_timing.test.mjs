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
  clearFlow,
  clipboardContents,
  deliveryDecisions,
  FIELD_TEXT,
  fieldText,
  flowTypes,
  idle,
  noticeText,
  prepareField,
  pressShortcut,
  recordUntilRecording,
  RIGHT_CONTROL_TRIGGER,
  setFormattedTrigger,
  SHORTCUT_TRIGGER,
  skip,
  startDictationRoad,
  stopDictationRoad,
} from './dictationRoad.mjs';
import { sleep, waitFor } from './harness.mjs';

const countOf = (items, item) => items.filter((each) => each === item).length;
// The program's log lines of the paste's wait for the user's keys.
// How often the program's log says that a paste left its text on the clipboard.
const leftTextLines = (road) => (road.app.log().match(/^.*\[app_lib::clipboard\]\[WARN\] The target program did not fetch the pasted text within \d+ ms; the text stays on the clipboard for a late paste$/gm) ?? []).length;
const keyWaitLines = (road) => road.app.log().split('\n').filter((line) => /\[app_lib::clipboard\].*(waited \d+ ms for the user's keys|keys were still down)/.test(line));

// Resolves, with the page's clock, once the page has `count` finished texts since the flow was
// cleared: heard in the page itself, so the next press can follow the text as closely as a person's.
const textArrived = (road, count) => road.main.evaluate((wanted) => new Promise((resolve) => {
  const done = () => window.__flow.filter((entry) => entry.type === 'toggle-transcription-complete').length >= wanted;
  if (done()) return resolve(Date.now());
  const heard = () => {
    if (!done()) return;
    window.removeEventListener('zarn-recording-flow-event', heard);
    resolve(Date.now());
  };
  window.addEventListener('zarn-recording-flow-event', heard);
}), count);

const recordingsStarted = async (road) => countOf(await flowTypes(road), 'recording-started');

describe('the paste and the user\'s keys', { timeout: 280000, skip }, () => {
  let road;

  before(async () => {
    road = await startDictationRoad('paste_timing', { gtkField: true });
    await setFormattedTrigger(road, 'right_control', '');
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  // Ten dictations in a row, each started 100–200 ms after the text before it arrived; answers
  // the delivery decisions and the delays between each text and the next press.
  async function dictateBackToBack(trigger, t) {
    const dictations = 10;
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    // The text comes a moment after the stop, so that the next press is no double press of it.
    road.relay.script({ finalText: (n) => `Take ${n}.`, finalDelayMs: 500 });
    const pressDelays = [];
    await pressShortcut(road, trigger.keys);
    for (let n = 1; n <= dictations; n += 1) {
      await waitFor(`recording ${n}`, async () => (await recordingsStarted(road)) === n, { timeoutMs: 15000 });
      await sleep(1200);
      await pressShortcut(road, trigger.keys);
      const arrivedAt = await textArrived(road, n);
      if (n === dictations) break;
      await sleep(100 + Math.random() * 100);
      pressDelays.push(Date.now() - arrivedAt);
      await pressShortcut(road, trigger.keys);
    }
    await waitFor('every text delivered', async () => (await deliveryDecisions(road)).length === dictations, { timeoutMs: 30000 });
    const decisions = await deliveryDecisions(road);
    const pasted = decisions.filter((decision) => decision.outcome === 'pasted').length;
    t.diagnostic(`${trigger.name}: ${pasted} of ${dictations} pasted; the next press ${pressDelays.join(', ')} ms after each text`);
    // What was pasted is in the field once each, in order.
    const expected = Array.from({ length: dictations }, (_, i) => `Take ${i + 1}.`);
    await waitFor('the pasted texts in the field', () => {
      const taken = expected.filter((text) => fieldText(road).includes(text));
      return taken.length === pasted && fieldText(road) === `${FIELD_TEXT}${taken.join('')}`;
    }, { timeoutMs: 5000 }).catch(() => assert.fail(`the field holds ${JSON.stringify(fieldText(road))}`));
    return { decisions, pasted };
  }

  it('pastes a dictation that nothing meets without waiting for keys', async () => {
    const linesBefore = keyWaitLines(road).length;
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: 'Nothing held.' });
    await recordUntilRecording(road);
    await sleep(1200);
    await pressShortcut(road);
    await idle(road);
    await waitFor('the text in the field', () => fieldText(road) === `${FIELD_TEXT}Nothing held.`, { timeoutMs: 5000 });
    assert.deepEqual(await deliveryDecisions(road), [{ outcome: 'pasted' }]);
    // No key was down when its keys went out: the paste waited for none.
    assert.equal(keyWaitLines(road).length, linesBefore, keyWaitLines(road).join('\n'));
    await waitFor('the clipboard back', async () => JSON.stringify(await clipboardContents(road)) === JSON.stringify(CLIPBOARD));
  });

  it('pastes ten dictations in a row whose next shortcut press comes 100–200 ms after each text', async (t) => {
    const { pasted } = await dictateBackToBack(SHORTCUT_TRIGGER, t);
    assert.ok(pasted >= 9, `${pasted} of 10 pasted`);
    // The presses met pastes: the program's log says how long their keys waited.
    assert.ok(keyWaitLines(road).length > 0, 'no paste waited for the user\'s keys');
  });

  // Right Control takes no grab: a Control+V sent while it is down is still a Control+V.
  it('pastes ten dictations in a row by Right Control pressed 100–200 ms after each text', async (t) => {
    const { pasted } = await dictateBackToBack(RIGHT_CONTROL_TRIGGER, t);
    assert.ok(pasted >= 9, `${pasted} of 10 pasted`);
  });

  // Paste, then stop the field's program before the keys reach it and wake it 4 s later, past the
  // paste's bound; `meanwhile` runs 1 s into the paste.
  async function pasteIntoAStoppedProgram(text, meanwhile = async () => {}) {
    const leftBefore = leftTextLines(road);
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: text });
    await recordUntilRecording(road);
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
