// The whole dictation road in the real program under Xvfb: signed in against the account double,
// a private PulseAudio playing a spoken sentence, the relay double answering a fixed text, and a
// real Qt text field in front with a clipboard of several types. The shortcut is pressed through
// XTest as a person would press it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {
  CLIPBOARD,
  clearFlow,
  clipboardContents,
  dictateOnce,
  FIELD_TEXT,
  fieldText,
  firstFrameBeforeStartAnswer,
  framesSent,
  flow,
  flowTypes,
  historyEntries,
  idle,
  mainAlert,
  noticeText,
  prepareField,
  pressShortcut,
  recordingFiles,
  recordUntilRecording,
  RIGHT_CONTROL_TRIGGER,
  setFormattedTrigger,
  SHORTCUT_TRIGGER,
  skip,
  startDictationRoad,
  startRecordingIntoField,
  startTextField,
  stopDictationRoad,
  unplugMicrophone,
  crashSoundServer,
} from './dictationRoad.mjs';
import { invoke, sleep, waitFor } from './harness.mjs';

const RELAY_TEXT = 'Relay text arrived';
// What the account double's batch transcription answers.
const UPLOAD_TEXT = 'hello from the account double';
const uploadCount = (road) => road.account.requests.filter((r) => r.pathname === '/api/v1/transcriptions').length;
const uploadsSince = (road, count) => road.account.requests.filter((r) => r.pathname === '/api/v1/transcriptions').slice(count);
const countOf = (items, item) => items.filter((each) => each === item).length;

// The shortcut as a person presses it: down, held for about 120 ms, up.
async function pressAsAPerson(road) {
  await road.x11('xdotool', ['keydown', 'ctrl+shift+space']);
  await sleep(120);
  await road.x11('xdotool', ['keyup', 'ctrl+shift+space']);
}

// Every notice the notification window is asked to show from now on, in order.
async function watchNotices(road) {
  await road.notice.evaluate(() => {
    if (!window.__notices) window.addEventListener('zarn-transcription-notification-show', (event) => window.__notices.push(event.detail));
    window.__notices = [];
  });
  return () => road.notice.evaluate(() => window.__notices);
}

// The alert line sits under the page, which scrolls: brought into view first.
async function photographAlert(road, name) {
  await road.main.$eval('[role="alert"]', (alert) => alert.scrollIntoView());
  await road.main.screenshot({ path: path.join(road.session.outputDir, `${name}.png`) });
}

// The one relay session of the last dictation: its start with the user's token, then every frame
// the native half captured in its order (PCM of 16-bit samples; the stop may add the last partial
// one), then the stop. Answers the session.
async function assertStreamed(road) {
  assert.equal(road.relay.sessions.length, 1);
  const [relaySession] = road.relay.sessions;
  assert.equal(relaySession.start.token, road.token);
  // The settings' automatic language is a language the relay is told.
  assert.equal(relaySession.start.language, 'auto');
  const kinds = relaySession.messages.map((message) => (message.kind === 'binary' ? 'frame' : message.json.type));
  assert.equal(kinds[0], 'start');
  assert.equal(kinds.at(-1), 'stop');
  assert.ok(kinds.slice(1, -1).every((kind) => kind === 'frame'), `messages: ${kinds.join(',')}`);
  assert.ok(relaySession.frames.length >= 5, `only ${relaySession.frames.length} frames`);
  const sent = await framesSent(road);
  assert.ok([sent.length, sent.length + 1].includes(relaySession.frames.length), `${sent.length} sent, ${relaySession.frames.length} received`);
  sent.forEach((bytes, i) => assert.ok(bytes.equals(relaySession.frames[i]), `frame ${i} differs`));
  return relaySession;
}

// A file's permission bits, as chmod writes them.
const modeOf = (file) => (fs.statSync(file).mode & 0o777).toString(8);

describe('dictation', { timeout: 400000, skip }, () => {
  let road;

  before(async () => {
    // The usual umask, under which files are readable by others unless made private.
    process.umask(0o022);
    road = await startDictationRoad('dictation');
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  it('pastes the relay\'s text into the field and gives the clipboard back', async () => {
    await prepareField(road);
    const before = await clipboardContents(road);
    assert.deepEqual(before, CLIPBOARD);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });

    await recordUntilRecording(road);
    await sleep(2500);
    await waitFor('the overlay to show the recording', async () => (await road.overlay.evaluate(() => window.__ZARN_RECORDING_OVERLAY_MODE)) === 'recording');
    await road.overlay.screenshot({ path: path.join(road.session.outputDir, 'recording-overlay.png') });
    await pressShortcut(road);
    await waitFor('the relay\'s text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`, { timeoutMs: 20000 });
    await idle(road);
    assert.deepEqual(await clipboardContents(road), before);

    const relaySession = await assertStreamed(road);
    assert.equal(relaySession.start.sampleRate, 16000);
    const streamedSeconds = relaySession.frames.reduce((sum, frame) => sum + frame.length, 0) / 2 / 16000;
    assert.ok(streamedSeconds > 2 && streamedSeconds < 6, `${streamedSeconds} s streamed`);
    assert.match(relaySession.stop.contextBefore ?? '', /^Dear team,\s*$/);

    const entries = await historyEntries(road);
    assert.deepEqual(entries.map((entry) => entry.text), [RELAY_TEXT]);
    const audio = await invoke(road.main, 'get_dictation_audio_path', { entryId: entries[0].id });
    assert.equal(audio.ok, true, audio.error);
    const wav = fs.readFileSync(audio.value);
    assert.equal(wav.toString('ascii', 0, 4), 'RIFF');
    assert.ok(wav.length > 16000 * 2 * 2, `a WAV of ${wav.length} bytes`);
    assert.deepEqual(recordingFiles(road), []);
  });

  it('pastes and keeps the relay\'s text without its control characters, a Windows line break made a line feed', async () => {
    await prepareField(road);
    await clearFlow(road);
    const historyBefore = (await historyEntries(road)).length;
    road.relay.reset();
    // A title change, a colour, a bell, a backspace and a screen clear, as a terminal reads them.
    road.relay.script({ finalText: '\u001b]0;owned\u0007Line one\r\nLine \u001b[31mtwo\u0008\u009b2J\tend' });
    const expected = ']0;ownedLine one\nLine [31mtwo2J\tend';

    await recordUntilRecording(road);
    await sleep(1200);
    await pressShortcut(road);
    await idle(road);
    await waitFor('the text in the field', () => fieldText(road) !== FIELD_TEXT);
    assert.equal(fieldText(road), `${FIELD_TEXT}${expected}`);
    const entries = await waitFor('the history entry', async () => {
      const all = await historyEntries(road);
      return all.length > historyBefore && all;
    });
    assert.ok(entries.some((entry) => entry.text === expected), JSON.stringify(entries.map((entry) => entry.text)));
    assert.deepEqual(await clipboardContents(road), CLIPBOARD);
  });

  it('streams five dictations in a row, each with its start, all its frames in order and the relay\'s final', async (t) => {
    await prepareField(road);
    let early = 0;
    const uploadsBefore = uploadCount(road);
    let expected = FIELD_TEXT;
    for (let i = 1; i <= 5; i++) {
      await clearFlow(road);
      road.relay.reset();
      road.relay.script({ finalText: `Take ${i}.` });
      await recordUntilRecording(road);
      await sleep(1200);
      await pressShortcut(road);
      // The relay's text arrives trimmed: the takes follow one another without a space.
      expected += `Take ${i}.`;
      await waitFor(`dictation ${i} in the field`, () => fieldText(road) === expected, { timeoutMs: 20000 });
      await idle(road);
      await assertStreamed(road);
      if (await firstFrameBeforeStartAnswer(road)) early += 1;
      const types = await flowTypes(road);
      assert.ok(!types.includes('streaming-pcm-sequence-gap') && !types.includes('streaming-fallback-to-batch'), types.join(','));
    }
    assert.equal(uploadCount(road), uploadsBefore);
    // How often the race that once cost the stream happened in this run.
    t.diagnostic(`${early} of 5 recordings had a frame before their start's answer`);
  });

  it('counts a start and a stop pressed half a second apart though the program, stalled, hears them together', async () => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    const droppedBefore = countOf(road.app.log().split('\n').map((line) => line.includes('Debounced shortcut toggle')), true);
    // The program stands still, as on a machine too busy to run it, while the user starts a
    // dictation and stops it again: both presses reach it together once it runs again.
    process.kill(road.app.pid, 'SIGSTOP');
    try {
      await pressShortcut(road);
      await pressShortcut(road);
    } finally {
      process.kill(road.app.pid, 'SIGCONT');
    }
    const keyTimes = await waitFor('both presses heard', async () => {
      const times = await road.main.evaluate(() => window.__presses.map((press) => press.keyTimeMs));
      return times.length >= 2 && times;
    });
    assert.equal(keyTimes.length, 2);
    // X's times go round at 2^32 ms.
    const span = (keyTimes[1] - keyTimes[0] + 2 ** 32) % 2 ** 32;
    assert.ok(span >= 400, `the keys went down ${span} ms apart`);
    // The stop met the start on its way and ended the recording that start brought up.
    assert.ok((await flowTypes(road)).includes('toggle-deferred-in-flight'), (await flowTypes(road)).join(','));
    await idle(road);
    assert.equal((await invoke(road.main, 'is_recording_active', {})).value, false);
    const droppedAfter = countOf(road.app.log().split('\n').map((line) => line.includes('Debounced shortcut toggle')), true);
    assert.equal(droppedAfter, droppedBefore);
  });

  it('keeps the data folder, the history, the log and the audio the user\'s alone', async () => {
    const data = path.join(road.session.env.XDG_DATA_HOME, 'com.zarn.voice');
    const [entry] = await historyEntries(road);
    const audio = await invoke(road.main, 'get_dictation_audio_path', { entryId: entry.id });
    const expected = {
      [data]: '700',
      [path.join(data, 'logs')]: '700',
      [path.join(data, 'recordings')]: '700',
      [path.join(data, 'dictation-audio')]: '700',
      [path.join(data, 'webview')]: '700',
      [path.join(data, 'zarn-history.db')]: '600',
      [path.join(data, 'logs', 'ZARN Voice.log')]: '600',
      [audio.value]: '600',
    };
    assert.deepEqual(Object.fromEntries(Object.keys(expected).map((file) => [file, modeOf(file)])), expected);
  });

  it('uploads the audio when the relay closes before its final, and pastes that text', async () => {
    await prepareField(road);
    await clearFlow(road);
    const historyBefore = (await historyEntries(road)).length;
    road.relay.reset();
    road.relay.script({ closeOn: 'stop', closeCode: 1011 });
    const uploadsBefore = uploadCount(road);

    await recordUntilRecording(road);
    await sleep(1500);
    await pressShortcut(road);
    await waitFor('the uploaded text in the field', () => fieldText(road) === `${FIELD_TEXT}hello from the account double`, { timeoutMs: 20000 });
    await idle(road);

    const uploads = road.account.requests.filter((r) => r.pathname === '/api/v1/transcriptions').slice(uploadsBefore);
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].headers['x-zarn-streaming-fallback-reason'], 'closed_before_final');
    assert.equal(uploads[0].headers.authorization, `Bearer ${road.token}`);
    const audio = uploads[0].body.parts.find((part) => part.name === 'audio');
    assert.equal(audio.contentType, 'audio/wav');
    assert.ok(audio.value.size > 16000 * 2, `${audio.value.size} bytes uploaded`);
    assert.deepEqual(await clipboardContents(road), CLIPBOARD);
    assert.equal((await historyEntries(road)).length, historyBefore + 1);
    assert.deepEqual(recordingFiles(road), []);
  });

  // The connection ends while the user still speaks: nothing can come over it any more, so the
  // stop uploads at once instead of waiting out the 30 s a final may take.
  it('uploads at once, naming the reason, when the relay connection closes or breaks while the user speaks', async (t) => {
    // The page's WebSocket reports a broken connection as a close (1006) without an error.
    for (const [closeHow, reason] of [['close', 'closed_before_final'], ['reset', 'closed_before_final']]) {
      await prepareField(road);
      await clearFlow(road);
      road.relay.reset();
      road.relay.script({ closeOn: 'frame', closeHow });
      const uploadsBefore = uploadCount(road);
      await recordUntilRecording(road);
      await waitFor('the relay to end the connection', () => road.relay.sessions[0]?.closed);
      await sleep(1000);
      await pressShortcut(road);
      const stoppedAt = Date.now();
      await waitFor(`the uploaded text in the field (${closeHow})`, () => fieldText(road) === `${FIELD_TEXT}${UPLOAD_TEXT}`, { timeoutMs: 20000 });
      t.diagnostic(`${closeHow}: the text ${Date.now() - stoppedAt} ms after the stop`);
      await idle(road);

      const uploads = uploadsSince(road, uploadsBefore);
      assert.equal(uploads.length, 1, closeHow);
      assert.equal(uploads[0].headers['x-zarn-streaming-fallback-reason'], reason, closeHow);
      const entries = await flow(road);
      const fallback = entries.find((entry) => entry.type === 'streaming-fallback-to-batch');
      assert.notEqual(fallback?.details.error, 'voice relay stop timed out', closeHow);
      assert.ok(!entries.some((entry) => entry.details.eventType === 'final_timeout'), closeHow);
      assert.equal(road.relay.sessions.length, 1, closeHow);
      assert.equal(road.relay.sessions[0].stop, null, closeHow);
    }
    assert.deepEqual(recordingFiles(road), []);
  });

  // The first text has arrived, the delivery asks the field's program whether it has the focus,
  // and that program does not answer yet; the user starts the next dictation meanwhile.
  it('delivers a finished text when the next dictation starts before its paste, the field\'s program too busy to answer', async () => {
    const first = 'First take.';
    const second = 'Second take.';
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    // The final comes late enough for the field's program to be stopped before the delivery asks it.
    road.relay.script({ finalText: first, finalDelayMs: 1000 });
    await recordUntilRecording(road);
    // The relay takes a connection's script when the connection reaches it.
    await waitFor('the first relay connection', () => road.relay.sessions.length === 1);
    road.relay.script({ finalText: second });
    await sleep(1200);
    await pressShortcut(road);
    await waitFor('the transcription to start', async () => (await flowTypes(road)).includes('toggle-transcribe-started'));
    process.kill(road.field.pid, 'SIGSTOP');
    try {
      await waitFor('the first text', async () => (await flowTypes(road)).includes('toggle-transcription-complete'));
      await pressShortcut(road);
      await waitFor('the next recording', async () => countOf(await flowTypes(road), 'recording-started') === 2);
      await sleep(1000);
    } finally {
      process.kill(road.field.pid, 'SIGCONT');
    }
    try {
      await waitFor('the first text in the field', () => fieldText(road) === `${FIELD_TEXT}${first}`, { timeoutMs: 15000 });
      const types = await flowTypes(road);
      // It was delivered after the next recording had started, not before.
      assert.ok(types.lastIndexOf('recording-started') < types.indexOf('toggle-paste-started'), types.join(','));
    } finally {
      // The next recording ends here in any case, so that the checks after this one start idle.
      await pressShortcut(road);
    }
    await waitFor('the second text after it', () => fieldText(road) === `${FIELD_TEXT}${first}${second}`, { timeoutMs: 20000 });
    await waitFor('the second paste to end', async () => countOf(await flowTypes(road), 'toggle-paste-succeeded') === 2);
    assert.deepEqual(await clipboardContents(road), CLIPBOARD);
  });

  // The user holds the shortcut again while the text is pasted: the keyboard is ours while it is
  // held, so the field never sees the paste's keys and never fetches the text.
  it('copies the text with its notice when the field never gets the paste\'s keys', async () => {
    await startRecordingIntoField(road, RELAY_TEXT);
    const notices = await watchNotices(road);
    await sleep(1200);
    await pressShortcut(road);
    await waitFor('the transcription to start', async () => (await flowTypes(road)).includes('toggle-transcribe-started'));
    await road.x11('xdotool', ['keydown', 'ctrl+shift+space']);
    try {
      // Held until the paste has ended, however late its keys go out on a busy machine.
      await waitFor('the paste to end', async () => {
        const types = await flowTypes(road);
        return types.includes('toggle-paste-not-fetched') || types.includes('toggle-paste-succeeded');
      }, { timeoutMs: 10000 });
    } finally {
      await road.x11('xdotool', ['keyup', 'ctrl+shift+space']);
    }
    await waitFor('the copy notice', async () => (await notices()).some((notice) => notice.text === RELAY_TEXT && notice.copyable), { timeoutMs: 10000 });
    const types = await flowTypes(road);
    assert.ok(types.includes('toggle-paste-not-fetched') && types.includes('toggle-copy-succeeded'), types.join(','));
    assert.ok(!types.includes('toggle-paste-succeeded'), types.join(','));
    // The program's log says why the text was copied rather than pasted.
    assert.match(road.app.log(), /\[app_lib::clipboard\]\[INFO\] Transcription delivered: copied to the clipboard instead of pasted, because the program in front never took the pasted text$/m);
    assert.equal((await clipboardContents(road)).UTF8_STRING, RELAY_TEXT);
    assert.equal(fieldText(road), FIELD_TEXT);
    assert.equal(await invoke(road.main, 'is_recording_active', {}).then((answer) => answer.value), false);
  });

  it('delivers every text exactly once, in the field or copied with its notice, with presses every 450 ms', async (t) => {
    await prepareField(road);
    await clearFlow(road);
    const notices = await watchNotices(road);
    road.relay.reset();
    road.relay.script({ finalText: (n) => `Take ${n}.` });
    const presses = 40;
    for (let i = 0; i < presses; i++) {
      const pressedAt = Date.now();
      await pressAsAPerson(road);
      await sleep(pressedAt + 450 - Date.now());
    }
    // A recording the last press started is stopped as well.
    await sleep(500);
    if ((await invoke(road.main, 'is_recording_active', {})).value) await pressShortcut(road);

    const entries = async () => (await flow(road)).map((entry) => entry.type === 'toggle-notification-shown' && !entry.details.mode ? 'copy-notice' : entry.type);
    // A text that is dropped never ends its delivery: the texts' count below then names it.
    await waitFor('every text delivered', async () => {
      const types = await entries();
      const delivered = countOf(types, 'toggle-paste-succeeded') + countOf(types, 'copy-notice');
      return !(await invoke(road.main, 'is_recording_active', {})).value && delivered === countOf(types, 'toggle-transcription-complete');
    }, { timeoutMs: 60000 }).catch((error) => t.diagnostic(error.message));

    // Each connection that got a stop answered "Take n." for its number n.
    const texts = road.relay.sessions.flatMap((session, i) => (session.stop ? [`Take ${i + 1}.`] : []));
    const types = await entries();
    assert.equal(countOf(types, 'toggle-transcription-complete'), texts.length);
    const field = fieldText(road);
    assert.ok(field.startsWith(FIELD_TEXT), field);
    const shown = (await notices()).filter((notice) => notice.copyable).map((notice) => notice.text);
    const lost = [];
    for (const text of texts) {
      const times = field.split(text).length - 1 + countOf(shown, text);
      if (times !== 1) lost.push(`${text} ${times} times`);
    }
    assert.deepEqual(lost, [], `field: ${field}; copied: ${shown.join(' ')}`);
    // A paste gives back the clipboard it found: the last text copied is what it holds now.
    const expectedClipboard = shown.length > 0 ? shown.at(-1) : CLIPBOARD.UTF8_STRING;
    assert.equal((await clipboardContents(road)).UTF8_STRING, expectedClipboard);
    t.diagnostic(`${texts.length} texts from ${presses} presses: ${texts.length - shown.length} pasted, ${shown.length} copied with the notice (${countOf(types, 'toggle-paste-not-fetched')} not fetched by the field)`);
  });

  it('tells the user of a failed transcription in a notice and the main alert, until a dictation succeeds', async () => {
    const message = 'API error: 503 Service Unavailable. Please try again.';
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ closeOn: 'connect' });
    road.account.respond('POST', '/api/v1/transcriptions', { status: 503, body: { error: 'unavailable' } });
    try {
      await recordUntilRecording(road);
      await sleep(1200);
      await pressShortcut(road);
      await waitFor('the failure notice', async () => (await noticeText(road)) === message, { timeoutMs: 20000 });
      await road.notice.screenshot({ path: path.join(road.session.outputDir, 'transcription-failed-notice.png'), omitBackground: true });
    } finally {
      road.account.respond('POST', '/api/v1/transcriptions', null);
    }
    assert.equal(await mainAlert(road), `!${message}`);
    await photographAlert(road, 'transcription-failed-alert');
    assert.equal(fieldText(road), FIELD_TEXT);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0);

    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    await recordUntilRecording(road);
    assert.equal(await mainAlert(road), '');
    await sleep(1200);
    await pressShortcut(road);
    await waitFor('the relay\'s text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`, { timeoutMs: 20000 });
    await idle(road);
    assert.equal(await mainAlert(road), '');
  });

  it('tells the user that no microphone is there, in the main alert and a notice', async () => {
    await clearFlow(road);
    const plugIn = await unplugMicrophone(road);
    try {
      await pressShortcut(road);
      await waitFor('the start failure notice', async () => (await noticeText(road)) === 'No input device available');
      await waitFor('the alert', async () => (await mainAlert(road)) === '!No input device available');
      await photographAlert(road, 'no-microphone-alert');
      const types = await flowTypes(road);
      assert.ok(types.includes('recording-start-failed') && !types.includes('recording-started'), types.join(','));
    } finally {
      await plugIn();
    }
  });

  const DEVICE_GONE = 'The requested device is no longer available. For example, it has been unplugged.';
  const INPUT_LOST_NOTICE = 'Microphone lost. Transcribing what was recorded.';
  const inputLost = (reason) => `The microphone stopped during the recording; what was recorded until then is transcribed. Reason: ${reason}`;
  // When the page heard that the recording's input went away, against the moment it went.
  async function inputLostAfter(road, wentAt, nth = 0) {
    const entry = await waitFor('the input loss', async () => (await flow(road)).filter((e) => e.type === 'recording-input-lost')[nth]);
    return { entry, ms: entry.timestamp - wentAt };
  }

  it('follows the default input when the microphone is pulled out, and with no input left ends the recording and delivers it', async (t) => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    // Another input, which the system takes as its default once the microphone is gone.
    const spare = (await road.x11('pactl', ['load-module', 'module-null-source', 'source_name=spare'])).trim();
    await road.x11('pactl', ['set-default-source', 'mic']);
    let plugIn = null;
    let spareLoaded = true;
    try {
      await recordUntilRecording(road);
      await sleep(2000);
      let wentAt = Date.now();
      plugIn = await unplugMicrophone(road);
      const followed = await inputLostAfter(road, wentAt);
      t.diagnostic(`the page heard of the pulled-out microphone ${followed.ms} ms after it went`);
      assert.equal(followed.entry.details.usedFallback, true);
      assert.equal(followed.entry.details.selectedDevice, 'Null Input');
      await waitFor('the fallback notice', async () => (await noticeText(road)) === `${followed.entry.details.lostDevice} is not available. This recording is using Null Input instead.`);
      await road.notice.screenshot({ path: path.join(road.session.outputDir, 'microphone-followed-notice.png'), omitBackground: true });
      assert.equal((await invoke(road.main, 'is_recording_active', {})).value, true);
      assert.equal(await road.overlay.evaluate(() => window.__ZARN_RECORDING_OVERLAY_MODE), 'recording');

      // The input that took over goes too: nothing is left to record from.
      await sleep(1000);
      wentAt = Date.now();
      await road.x11('pactl', ['unload-module', spare]);
      spareLoaded = false;
      const ended = await inputLostAfter(road, wentAt, 1);
      t.diagnostic(`the page heard of the last input going ${ended.ms} ms after it went`);
      assert.equal(ended.entry.details.usedFallback, false);
      await waitFor('the relay\'s text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`, { timeoutMs: 20000 });
      await idle(road);
      const message = inputLost(DEVICE_GONE);
      await waitFor('the input-lost notice', async () => (await noticeText(road)) === INPUT_LOST_NOTICE);
      await road.notice.screenshot({ path: path.join(road.session.outputDir, 'microphone-lost-notice.png'), omitBackground: true });
      assert.equal(await mainAlert(road), `!${message}`);
      await photographAlert(road, 'microphone-lost-alert');
      // Stopped without a press, as a press stops it: every frame reached the relay, and the stop.
      const relaySession = await assertStreamed(road);
      const streamedSeconds = relaySession.frames.reduce((sum, frame) => sum + frame.length, 0) / 2 / 16000;
      assert.ok(streamedSeconds > 2.5, `${streamedSeconds} s streamed`);
      await waitFor('the recording files to go', () => recordingFiles(road).length === 0);
    } finally {
      if (spareLoaded) await road.x11('pactl', ['unload-module', spare]);
      await plugIn?.();
    }
  });

  it('ends and delivers a recording whose sound server crashed, and dictates again once the server is back', async (t) => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    await recordUntilRecording(road);
    await sleep(2000);
    const crashedAt = Date.now();
    const restart = await crashSoundServer(road);
    const lost = await inputLostAfter(road, crashedAt);
    t.diagnostic(`the page heard of the crashed sound server ${lost.ms} ms after it went`);
    // Back about a second later, while the dictation is being delivered.
    await restart();
    await waitFor('the relay\'s text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`, { timeoutMs: 20000 });
    await idle(road);
    const message = inputLost('A backend-specific error has occurred: Connection terminated');
    await waitFor('the input-lost notice', async () => (await noticeText(road)) === INPUT_LOST_NOTICE);
    assert.equal(await mainAlert(road), `!${message}`);
    const relaySession = await assertStreamed(road);
    const streamedSeconds = relaySession.frames.reduce((sum, frame) => sum + frame.length, 0) / 2 / 16000;
    assert.ok(streamedSeconds > 1.5, `${streamedSeconds} s streamed`);

    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: 'Back again.' });
    await recordUntilRecording(road);
    assert.equal(await mainAlert(road), '');
    await sleep(1500);
    await pressShortcut(road);
    await waitFor('the next dictation in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}Back again.`, { timeoutMs: 20000 });
    await idle(road);
  });

  it('tells the user about a silent recording and keeps nothing of it', async () => {
    await prepareField(road);
    await clearFlow(road);
    const historyBefore = (await historyEntries(road)).length;
    road.relay.reset();
    const uploadsBefore = uploadCount(road);
    road.microphone.silence();
    try {
      await recordUntilRecording(road);
      await sleep(2000);
      await pressShortcut(road);
      await idle(road);
    } finally {
      road.microphone.speak();
    }
    const notice = await waitFor('the silence notice', async () => (await flow(road)).find((entry) => entry.type === 'toggle-notification-shown'));
    assert.equal(notice.details.mode, 'passive');
    assert.ok((await flowTypes(road)).includes('toggle-local-silence-notice'));
    assert.equal(uploadCount(road), uploadsBefore);
    assert.equal((await historyEntries(road)).length, historyBefore);
    assert.equal(fieldText(road), FIELD_TEXT);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0);
  });

  it('cancels on Escape twice: nothing is pasted and the files are gone', async () => {
    await prepareField(road);
    await clearFlow(road);
    const historyBefore = (await historyEntries(road)).length;
    road.relay.reset();
    await recordUntilRecording(road);
    await sleep(1000);
    assert.ok(recordingFiles(road).length > 0);
    // The recording is the user's alone while it is written.
    assert.deepEqual(recordingFiles(road).map((name) => modeOf(path.join(road.recordings, name))), ['600', '600']);
    await road.x11('xdotool', ['key', 'Escape']);
    await sleep(100);
    await road.x11('xdotool', ['key', 'Escape']);
    await waitFor('the cancel', async () => (await flowTypes(road)).includes('recording-cancelled'));
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0);
    // A late press must not deliver anything of the cancelled dictation.
    await sleep(1500);
    const types = await flowTypes(road);
    assert.ok(!types.includes('toggle-paste-started'), types.join(','));
    assert.equal(fieldText(road), FIELD_TEXT);
    assert.equal((await historyEntries(road)).length, historyBefore);
    assert.deepEqual(await clipboardContents(road), CLIPBOARD);
  });
  // Two presses while the start still waits (`holdUp` runs the two presses while it holds the
  // start up, until the program has heard the second): the overlay shows recording from the
  // first press on, so the second must stop it, without a third press.
  async function stopWhileTheStartWaits(holdUp) {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: RELAY_TEXT });
    const recording = async () => (await invoke(road.main, 'is_recording_active', {})).value;
    const heard = (count) => waitFor(`press ${count} to reach the page`, async () => (await flowTypes(road)).filter((type) => type === 'toggle-requested').length >= count, { intervalMs: 10 });
    try {
      await holdUp(async () => {
        await pressShortcut(road);
        await heard(1);
        // Out of the program's double-press window (399 ms), counted from when the page had the
        // first press, and so from a moment after the program had it: the start's wait for the
        // devices is short, so the second press comes as early as it counts.
        await sleep(400);
        await pressShortcut(road);
        await heard(2);
      });
      await idle(road, 10000).catch(async (error) => {
        throw new Error(`${error.message}; the recording flow: ${(await flowTypes(road)).join(',')}`);
      });
    } finally {
      // A dictation left running would spoil the checks after this one: stopped, and let end.
      if (await recording()) {
        await pressShortcut(road);
        await waitFor('the recording to stop', async () => !(await recording()), { timeoutMs: 15000 });
        await idle(road).catch(() => undefined);
      }
    }
    const types = await flowTypes(road);
    assert.ok(types.includes('toggle-deferred-in-flight'), types.join(','));
    for (const step of ['toggle-start-recording', 'toggle-stop-recording']) {
      assert.equal(types.filter((type) => type === step).length, 1, `${step} in ${types.join(',')}`);
    }
    assert.equal(await recording(), false);
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0);
  }

  it('stops at the second press while the program in front is too busy to answer the start', async () => {
    await stopWhileTheStartWaits(async (presses) => {
      // The start asks the field's program for its text; stopped, it answers only once resumed.
      process.kill(road.field.pid, 'SIGSTOP');
      try {
        await presses();
      } finally {
        process.kill(road.field.pid, 'SIGCONT');
      }
    });
    // The recording ran from the first press until the field answered: it was transcribed.
    assert.ok(road.relay.sessions[0]?.stop, 'the relay got the stop');
    await waitFor('the relay\'s text in the field', () => fieldText(road) === `${FIELD_TEXT}${RELAY_TEXT}`);
  });

  // The recording begins only once the device has settled, after the second press: it is as
  // long as the start's last steps, and the dictation ends by the silence test or the relay.
  it('stops at the second press while the start waits for a new audio device to settle', async (t) => {
    const modules = [];
    // A headset appears just before the first press, and the devices go on changing until the
    // second press is in. The web view hears of audio devices from udev, which a private
    // PulseAudio does not reach: it is told as udev would tell it.
    const deviceChange = () => road.main.evaluate(() => navigator.mediaDevices.dispatchEvent(new Event('devicechange')));
    const plugIn = async (module, name) => {
      modules.push((await road.x11('pactl', ['load-module', module, name])).trim());
      await deviceChange();
    };
    try {
      await stopWhileTheStartWaits(async (presses) => {
        await plugIn('module-null-source', 'source_name=headset_mic');
        await plugIn('module-null-sink', 'sink_name=headset');
        // The wait for the devices to settle is bounded; the sound server, busy setting the new
        // devices up (stopped here), holds the start beyond it until the second press is in,
        // however slowly a loaded machine sends the presses.
        process.kill(road.session.pulse.pid, 'SIGSTOP');
        try {
          let pressesIn = false;
          const pressed = presses().finally(() => {
            pressesIn = true;
          });
          while (!pressesIn) {
            await deviceChange();
            await sleep(100);
          }
          await pressed;
        } finally {
          process.kill(road.session.pulse.pid, 'SIGCONT');
        }
      });
    } finally {
      for (const module of modules) await road.x11('pactl', ['unload-module', module]);
    }
    // The start waits for the devices for a limited time: how much of it the second press took.
    const entries = await flow(road);
    const waitBegan = entries.find((entry) => entry.type === 'recording-start-requested').timestamp;
    const secondPress = entries.filter((entry) => entry.type === 'toggle-requested')[1].timestamp;
    t.diagnostic(`the second press came ${secondPress - waitBegan} ms after the start began waiting for the devices`);
  });

  it('reads a GTK field\'s text and focus every time it is asked', async () => {
    const text = 'Notes for Ann: ';
    const gtk = await startTextField(road, { gtk: true, text, report: path.join(road.session.root, 'gtk-field.txt') });
    try {
      await road.x11('xdotool', ['windowactivate', '--sync', gtk.window]);
      await waitFor('the GTK field to be read', async () => (await invoke(road.main, 'get_surrounding_text', {})).value.contextBefore === text);
      // Each answer once took a second, and answered nothing, whenever the program's main loop
      // got to the field's reply first.
      for (let read = 0; read < 60; read += 1) {
        const surrounding = await invoke(road.main, 'get_surrounding_text', {});
        assert.equal(surrounding.value.contextBefore, text, `read ${read}`);
        assert.equal((await invoke(road.main, 'is_focused_on_input_field', {})).value, true, `focus check ${read}`);
        await sleep(50);
      }
    } finally {
      process.kill(-gtk.process.pid, 'SIGTERM');
    }
  });

  // Every row dictated, then judged together, so that a failure shows the whole table.
  async function dictateRows(rows) {
    const failures = [];
    for (const [index, { field, trigger, action, busyPage }] of rows.entries()) {
      const outcome = await dictateOnce(road, field, trigger, action, `Take ${index + 1}.`, { busyPage });
      const expected = { takenAsHold: false, pastedOnce: true, copied: false, decisions: [{ outcome: 'pasted' }], startContext: true, stopContext: true };
      const row = `${field.name} · ${trigger.name} · ${action}${busyPage ? ' · page busy at the release' : ''}`;
      // The key hold by the keys' own times tells a slow keyboard from a misjudged tap.
      const { keyHoldMs, ...judged } = outcome;
      if (JSON.stringify(judged) !== JSON.stringify(expected)) failures.push({ row, keyHoldMs, outcome: judged });
    }
    assert.deepEqual(failures, [], JSON.stringify(failures, null, 1));
  }

  // GTK fields lose their focused state while a grabbed shortcut's key is down and get it back a
  // moment after it comes up: the start, the stop and the delivery must see the field anyway.
  describe('into GTK fields', () => {
    const fields = [];

    before(async () => {
      for (const [name, multiline] of [['GTK entry', false], ['GTK text view', true]]) {
        const report = path.join(road.session.root, `${multiline ? 'gtk-view' : 'gtk-entry'}.txt`);
        fields.push({ name, ...(await startTextField(road, { gtk: true, multiline, text: FIELD_TEXT, report })) });
      }
      await setFormattedTrigger(road, 'right_control', '');
    });

    after(async () => {
      await setFormattedTrigger(road, 'shortcut', 'CommandOrControl+Shift+F');
      for (const field of fields) process.kill(-field.process.pid, 'SIGTERM');
    });

    it('pastes every dictation once, tapped or held, by the shortcut or Right Control, with the field\'s text as its context', async () => {
      const rows = [];
      for (const field of fields) {
        for (const trigger of [SHORTCUT_TRIGGER, RIGHT_CONTROL_TRIGGER]) {
          for (const action of ['tap', 'hold']) rows.push({ field, trigger, action });
        }
      }
      await dictateRows(rows);
    });

    it('keeps a tap a tap while every core is busy, and while the page is', async () => {
      // A busy page hears of a release late; the hold is the keys' own.
      const loops = os.cpus().map(() => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
      try {
        await dictateRows(fields.flatMap((field) => [false, true].map((busyPage) => ({ field, trigger: SHORTCUT_TRIGGER, action: 'tap', busyPage }))));
      } finally {
        for (const loop of loops) loop.kill('SIGKILL');
      }
    });
  });

  it('signing out cancels a running dictation and erases the history', async () => {
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    assert.ok((await historyEntries(road)).length > 0);
    await recordUntilRecording(road);
    await sleep(1000);
    await road.main.locator('button[aria-label="Account menu"]').click();
    await road.main.locator('[role="menuitem"]::-p-text(Sign out)').click();
    await road.main.waitForSelector('input[type="email"]', { timeout: 20000 });
    await waitFor('the cancel', async () => (await flowTypes(road)).includes('recording-cancelled'));
    await waitFor('the recording files to go', () => recordingFiles(road).length === 0);
    await waitFor('the history to be erased', async () => (await historyEntries(road)).length === 0);
    await road.main.screenshot({ path: path.join(road.session.outputDir, 'signed-out-after-dictation.png') });
    // Signed out, the shortcut starts nothing; the press is still heard, and logged.
    await pressShortcut(road);
    const requests = async () => (await flow(road)).filter((entry) => entry.type === 'toggle-requested');
    await waitFor('the signed-out press', async () => (await requests()).length === 2);
    assert.deepEqual((await requests())[1].details, { authenticated: false, state: 'idle' });
    await sleep(1500);
    assert.deepEqual(recordingFiles(road), []);
    const types = await flowTypes(road);
    assert.ok(!types.includes('toggle-paste-started'), types.join(','));
    assert.equal(types.filter((type) => type === 'toggle-start-recording').length, 1, types.join(','));
    assert.equal(fieldText(road), FIELD_TEXT);
  });
});
