// A sound server that hangs, in the real program with the private PulseAudio stopped (SIGSTOP) as
// a hung server is: stopped before a press, the start fails within its limit with the notice,
// the next press is answered, and once the server resumes nothing is transcribed that the user
// did not knowingly record; stopped 1.5 s into a recording, the recording ends with the
// lost-input notice after the stall limit and what was captured is delivered.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import {
  clearFlow,
  FIELD_TEXT,
  fieldText,
  flow,
  flowTypes,
  framesSent,
  idle,
  mainAlert,
  noticeText,
  prepareField,
  pressShortcut,
  recordingFiles,
  recordUntilRecording,
  skip,
  startDictationRoad,
  stopDictationRoad,
} from './dictationRoad.mjs';
import { invoke, sleep, waitFor } from './harness.mjs';

const RELAY_TEXT = 'What was said before the sound stopped.';
const NEXT_TEXT = 'The sound is back.';
// The native start's limit (src/audio/mod.hpp) and the recording's stall limit.
const START_FAILED = 'The sound server did not answer within 3 s';
const STALL_REASON = 'No audio came from the input for 2 s: the sound server or the device stopped answering';
const INPUT_LOST_NOTICE = 'Microphone lost. Transcribing what was recorded.';
const inputLostAlert = (reason) => `The microphone stopped during the recording; what was recorded until then is transcribed. Reason: ${reason}`;
const uploads = (road) => road.account.requests.filter((r) => r.pathname === '/api/v1/transcriptions').length;

describe('sound server hang', { timeout: 300000, skip }, () => {
  let road;
  const shot = (page, name) => page.screenshot({ path: path.join(road.session.outputDir, `${name}.png`), omitBackground: true });
  // The main window with its alert line in view.
  async function shotAlert(name) {
    await road.main.$eval('[role="alert"]', (alert) => alert.scrollIntoView());
    await shot(road.main, name);
  }
  // The server as a hung one is: a stopped process, which answers nothing until it goes on.
  const stopServer = () => process.kill(road.session.pulse.pid, 'SIGSTOP');
  const resumeServer = () => process.kill(road.session.pulse.pid, 'SIGCONT');

  before(async () => {
    road = await startDictationRoad('sound-server-hang');
  });

  after(async () => {
    if (road?.session.pulse) resumeServer();
    await stopDictationRoad(road);
  });

  // A dictation with the server well: the text lands in the field after FIELD_TEXT and `before`.
  async function dictate(text, before = '') {
    road.relay.reset();
    road.relay.script({ finalText: text });
    await clearFlow(road);
    await recordUntilRecording(road);
    await sleep(1500);
    await pressShortcut(road);
    await waitFor(`"${text}" in the field`, () => fieldText(road) === `${FIELD_TEXT}${before}${text}`, { timeoutMs: 20000 });
    await idle(road);
  }

  it('fails a press while the server hangs within its limit, answers the next press, and transcribes nothing once it resumes', async (t) => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: 'never asked for' });
    const uploadsBefore = uploads(road);
    stopServer();
    try {
      const pressedAt = Date.now();
      await pressShortcut(road);
      // Pressed again while the start waits: the user wants to know what is going on.
      await pressShortcut(road);
      await waitFor('the start failure notice', async () => (await noticeText(road)) === START_FAILED, { timeoutMs: 15000 });
      const failedAfter = Date.now() - pressedAt;
      t.diagnostic(`the start failure notice showed ${failedAfter} ms after the press`);
      await shot(road.notice, 'hung-server-start-notice');
      assert.equal(await mainAlert(road), `!${START_FAILED}`);
      await shotAlert('hung-server-start-alert');

      // The next press, still with the server stopped, is a new start that fails in its turn.
      await clearFlow(road);
      const againAt = Date.now();
      await pressShortcut(road);
      await waitFor('the next start to fail', async () => (await flowTypes(road)).includes('recording-start-failed'), { timeoutMs: 15000 });
      t.diagnostic(`the next press was answered ${Date.now() - againAt} ms after it`);
      assert.ok(!(await flowTypes(road)).includes('recording-started'));
    } finally {
      resumeServer();
    }

    // Whatever the server still had of those starts, nothing of it is recorded or transcribed.
    await sleep(4000);
    assert.equal((await invoke(road.main, 'is_recording_active', {})).value, false);
    assert.equal(fieldText(road), FIELD_TEXT);
    assert.equal(road.relay.sessions.length, 0);
    assert.equal(uploads(road), uploadsBefore);
    assert.deepEqual(recordingFiles(road), []);
    assert.ok(!(await flowTypes(road)).includes('recording-started'));

    await dictate(NEXT_TEXT);
    assert.equal(await mainAlert(road), '');
  });

  it('ends a recording whose server stops 1.5 s in with the lost-input notice, and delivers what was captured', async (t) => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    await recordUntilRecording(road);
    await sleep(1500);
    stopServer();
    const stoppedAt = Date.now();
    try {
      const lost = await waitFor('the input loss', async () => (await flow(road)).find((e) => e.type === 'recording-input-lost'), { timeoutMs: 15000 });
      t.diagnostic(`the page heard of the silent input ${lost.timestamp - stoppedAt} ms after the server stopped`);
      assert.equal(lost.details.usedFallback, false);
      assert.equal(lost.details.reason, STALL_REASON);
      await waitFor('the input-lost notice', async () => (await noticeText(road)) === INPUT_LOST_NOTICE);
      await shot(road.notice, 'hung-server-input-lost-notice');
      // Delivered while the server is still stopped: the stop did not wait for it.
      await waitFor('the text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`, { timeoutMs: 20000 });
      await idle(road);
      assert.equal(await mainAlert(road), `!${inputLostAlert(STALL_REASON)}`);
      await shotAlert('hung-server-input-lost-alert');
      // What was captured before the server stopped went to the relay, and the stop with it.
      assert.equal(road.relay.sessions.length, 1);
      const [session] = road.relay.sessions;
      assert.equal(session.messages.at(-1)?.json?.type, 'stop');
      const streamedSeconds = session.frames.reduce((sum, frame) => sum + frame.length, 0) / 2 / 16000;
      t.diagnostic(`${streamedSeconds.toFixed(2)} s of audio streamed`);
      assert.ok(streamedSeconds > 1.0 && streamedSeconds < 3.0, `${streamedSeconds} s streamed`);
      const sent = await framesSent(road);
      assert.ok([sent.length, sent.length + 1].includes(session.frames.length), `${sent.length} sent, ${session.frames.length} received`);
    } finally {
      resumeServer();
    }

    // The backlog the server hands over when it resumes joins nothing.
    const framesAtResume = (await framesSent(road)).length;
    await sleep(3000);
    assert.equal((await framesSent(road)).length, framesAtResume);
    assert.equal(road.relay.sessions.length, 1);
    assert.equal(fieldText(road), `${FIELD_TEXT}${RELAY_TEXT}`);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0);

    await prepareField(road);
    await dictate(NEXT_TEXT);
  });
});
