// A dictation recorded by the real program under Xvfb from a private PulseAudio whose only
// source plays a spoken sentence, driven from the main page over the command bridge.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { findWindows, invoke, requestClose, Session, sleep, waitFor, waitForWindows } from './harness.mjs';
import { FIFO_RATE, feedForever, speechFile, startPulse } from './pulse.mjs';

const MAIN_URL = 'zarn://localhost/index.html';
const LATENCY_RUNS = 20;

function readWav(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
  assert.equal(bytes.toString('ascii', 8, 12), 'WAVE');
  let format;
  let data;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      format = { channels: bytes.readUInt16LE(at + 10), rate: bytes.readUInt32LE(at + 12), bits: bytes.readUInt16LE(at + 22) };
    } else if (id === 'data') {
      data = new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  return { ...format, samples: data };
}

function rms(samples) {
  let sum = 0;
  for (const s of samples) sum += (s / 32768) ** 2;
  return Math.sqrt(sum / samples.length);
}

// Collects the audio events in the page with the page's own clock.
async function collectAudioEvents(page) {
  await page.evaluate(async () => {
    window.__audio = { levels: [], frames: [] };
    await window.__ZARN_IPC__.listen('audio-level', (e) => window.__audio.levels.push({ at: performance.now(), rms: e.payload.rms }));
    await window.__ZARN_IPC__.listen('audio-pcm-frame', (e) => window.__audio.frames.push({ at: performance.now(), ...e.payload }));
  });
}

describe('recording', { timeout: 240000 }, () => {
  let session;
  let main;
  let recordings;

  before(async () => {
    session = await new Session('recording').start();
    const { mic } = await startPulse(session, ['mic']);
    feedForever(session, 'mic', mic, speechFile(session));
    const app = await session.launch();
    await app.connect();
    main = await app.page(MAIN_URL);
    await waitFor('the command bridge', () => main.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
    await collectAudioEvents(main);
    recordings = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice', 'recordings');
  });

  after(async () => {
    await session?.stop();
  });

  it('records a streamed dictation into two WAV files', async () => {
    const startAsked = Date.now();
    const started = await invoke(main, 'start_recording', { streamPcm: true });
    const startAnswered = Date.now();
    assert.equal(started.ok, true, started.error);
    assert.equal(started.value.sample_rate, 16000);
    assert.equal(started.value.used_fallback, false);
    await sleep(3000);
    const stopAsked = Date.now();
    const stopped = await invoke(main, 'stop_recording', {});
    const stopAnswered = Date.now();
    assert.equal(stopped.ok, true, stopped.error);
    const { levels, frames } = await main.evaluate(() => window.__audio);

    // Frames 0, 1, 2, ... without a gap, then the final one at the stop.
    assert.ok(frames.length >= 20, `only ${frames.length} frames`);
    frames.forEach((frame, i) => assert.equal(frame.sequence, i));
    if (stopped.value.final_pcm_frame !== null) assert.equal(stopped.value.final_pcm_frame_sequence, frames.length);
    assert.equal(stopped.value.last_pcm_sequence, frames.length - (stopped.value.final_pcm_frame === null ? 1 : 0));
    // A level about every 100 ms.
    const gaps = levels.slice(1).map((level, i) => level.at - levels[i].at).sort((a, b) => a - b);
    const median = gaps[Math.floor(gaps.length / 2)];
    assert.ok(levels.length >= 25, `only ${levels.length} levels`);
    assert.ok(median > 70 && median < 130, `median gap between levels ${median} ms`);

    assert.ok(fs.existsSync(stopped.value.file_path) && fs.existsSync(stopped.value.raw_file_path));
    const processed = readWav(stopped.value.file_path);
    assert.deepEqual([processed.rate, processed.channels, processed.bits], [16000, 1, 16]);
    const seconds = processed.samples.length / 16000;
    // The recording ran at least from the start's answer to the stop's asking, and at most from
    // the start's asking to the stop's answer: on a busy machine either call may take a while.
    const least = (stopAsked - startAnswered) / 1000;
    const most = (stopAnswered - startAsked) / 1000;
    assert.ok(seconds >= least - 0.2 && seconds <= most + 0.2, `${seconds} s of audio, recorded within ${least}–${most} s`);
    assert.ok(Math.abs(stopped.value.duration_secs - seconds) <= 0.05);
    assert.ok(rms(processed.samples) > 0.02, `RMS ${rms(processed.samples)}`);
    assert.equal(readWav(stopped.value.raw_file_path).rate, FIFO_RATE);
  });

  it('cancels a second recording and leaves none of its files', async () => {
    const before = fs.readdirSync(recordings).sort();
    assert.equal((await invoke(main, 'start_recording', { streamPcm: false })).ok, true);
    await sleep(500);
    assert.equal(fs.readdirSync(recordings).length, before.length + 2);
    assert.deepEqual(await invoke(main, 'cancel_recording', {}), { ok: true, value: null });
    assert.deepEqual(fs.readdirSync(recordings).sort(), before);
    assert.deepEqual(await invoke(main, 'is_recording_active', {}), { ok: true, value: false });
  });

  // A start without a runtime folder, or with another one, finds this copy through the data
  // folder, shows its main window and ends; this copy's recording goes on into its files.
  it('hands later starts with other runtime folders over to the copy that records', async () => {
    const names = () => (fs.existsSync(recordings) ? fs.readdirSync(recordings) : []);
    const before = names();
    assert.equal((await invoke(main, 'start_recording', { streamPcm: false })).ok, true);
    await waitFor('the recording\'s two files', () => names().length === before.length + 2);
    const otherRuntime = fs.mkdtempSync(path.join(session.root, 'other-runtime-'));
    // Without a runtime folder the toolkit makes one in the temporary folder ("runtime-" and the
    // user's name), which outlives the program: here it is the session's, removed with it.
    const temporary = fs.mkdtempSync(path.join(session.root, 'tmp-'));
    for (const [name, runtime] of [['without-runtime-folder', undefined], ['other-runtime-folder', otherRuntime]]) {
      const [windowId] = await waitForWindows(session, 'ZARN Voice');
      await requestClose(session, windowId);
      await waitFor('the main window to hide', async () => (await findWindows(session, 'ZARN Voice')).length === 0);
      const later = await session.launch({ name, debug: false, env: { XDG_RUNTIME_DIR: runtime, TMPDIR: temporary } });
      assert.equal(await later.waitForExit(), 0, `${name}:\n${later.log()}`);
      await waitFor('the main window to show', async () => (await findWindows(session, 'ZARN Voice')).length === 1);
    }
    const stopped = await invoke(main, 'stop_recording', {});
    assert.equal(stopped.ok, true, stopped.error);
    for (const file of [stopped.value.file_path, stopped.value.raw_file_path]) assert.ok(fs.existsSync(file), `${file} is gone`);
    const processed = readWav(stopped.value.file_path);
    assert.ok(Math.abs(processed.samples.length / 16000 - stopped.value.duration_secs) <= 0.05);
    assert.ok(rms(processed.samples) > 0.02, `RMS ${rms(processed.samples)}`);
  });

  it(`measures the time from start_recording to the first level over ${LATENCY_RUNS} runs`, async () => {
    const latencies = [];
    for (let run = 0; run < LATENCY_RUNS; run += 1) {
      const latency = await main.evaluate(async () => {
        const startedAt = performance.now();
        const first = new Promise((resolve) => {
          const seen = window.__audio.levels.length;
          const poll = () => (window.__audio.levels.length > seen ? resolve(window.__audio.levels[seen].at) : setTimeout(poll, 1));
          poll();
        });
        const answer = await window.__ZARN_IPC__.invoke('start_recording', { streamPcm: true });
        const firstAt = await first;
        await window.__ZARN_IPC__.invoke('cancel_recording', {});
        return { ms: firstAt - startedAt, answer };
      });
      assert.equal(latency.answer.sample_rate, 16000);
      latencies.push(latency.ms);
    }
    latencies.sort((a, b) => a - b);
    const summary = {
      runs: latencies.length,
      min_ms: latencies[0],
      median_ms: latencies[Math.floor(latencies.length / 2)],
      p90_ms: latencies[Math.floor(latencies.length * 0.9)],
      max_ms: latencies[latencies.length - 1],
    };
    fs.writeFileSync(path.join(session.outputDir, 'start-to-first-level.json'), `${JSON.stringify({ summary, latencies }, null, 2)}\n`);
    console.log(`start_recording to first audio-level: ${JSON.stringify(summary)}`);
  });
});
