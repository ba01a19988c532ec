// The web views' own microphone access in the real program: its pages may open an input
// (the settings page's level meter does), each PulseAudio source the native side lists is
// found among the web view's inputs, and a meter on one source hears that source only.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, Session, waitFor } from './harness.mjs';
import { FIFO_RATE, feedForever, speechFile, startPulse } from './pulse.mjs';

const MAIN_URL = 'zarn://localhost/index.html';

// One second of digital silence for the source that nobody speaks into.
function silenceFile(session) {
  const raw = path.join(session.root, 'silence.raw');
  fs.writeFileSync(raw, Buffer.alloc(FIFO_RATE * 2));
  return raw;
}

// The loudest byte magnitude in the lower half of the spectrum over 1.5 s, as the picker's
// meter reads it, from the given web view input (or the default one).
function peakLevel(page, deviceId) {
  return page.evaluate(async (id) => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: id ? { deviceId: { exact: id } } : true });
    const context = new AudioContext();
    await context.resume();
    const analyser = context.createAnalyser();
    analyser.fftSize = 256;
    const source = context.createMediaStreamSource(stream);
    source.connect(analyser);
    const bins = new Uint8Array(analyser.frequencyBinCount);
    let peak = 0;
    const end = Date.now() + 1500;
    while (Date.now() < end) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      analyser.getByteFrequencyData(bins);
      for (const value of bins.subarray(0, 64)) peak = Math.max(peak, value);
    }
    for (const track of stream.getTracks()) track.stop();
    source.disconnect();
    await context.close();
    return peak;
  }, deviceId);
}

describe('web view microphone', { timeout: 180000 }, () => {
  let session;
  let main;

  before(async () => {
    session = await new Session('media-permission').start();
    const fifos = await startPulse(session, ['silent', 'speaking']);
    feedForever(session, 'silent', fifos.silent, silenceFile(session));
    feedForever(session, 'speaking', fifos.speaking, speechFile(session));
    const app = await session.launch();
    await app.connect();
    main = await app.page(MAIN_URL);
  });

  after(async () => {
    await session?.stop();
  });

  it('grants the application page an audio stream and names the native devices among its inputs', async () => {
    const granted = await main.evaluate(async () => {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      const tracks = stream.getAudioTracks().map((track) => track.readyState);
      for (const track of stream.getTracks()) track.stop();
      return tracks;
    });
    assert.deepEqual(granted, ['live']);

    const native = await invoke(main, 'list_input_devices', {});
    assert.equal(native.ok, true, native.error);
    const names = native.value.map((device) => device.name);
    assert.equal(names.length, 2, `native devices: ${JSON.stringify(names)}`);
    const inputs = await main.evaluate(async () =>
      (await navigator.mediaDevices.enumerateDevices())
        .filter((device) => device.kind === 'audioinput')
        .map(({ deviceId, label }) => ({ deviceId, label })),
    );
    // The picker's meter rule: the input of the same label, else one whose label holds the name.
    const meterFor = (name) =>
      inputs.find((input) => input.label === name) ??
      inputs.find((input) => !['default', 'communications'].includes(input.deviceId) && input.label.includes(name));
    for (const name of names) assert.ok(meterFor(name), `no web view input for "${name}" among ${JSON.stringify(inputs)}`);

    const speaking = names.find((name) => name.includes('speaking.fifo'));
    const silent = names.find((name) => name.includes('silent.fifo'));
    assert.ok(speaking && silent, `source names: ${JSON.stringify(names)}`);
    const speakingPeak = await waitFor('speech on the speaking source', async () => {
      const peak = await peakLevel(main, meterFor(speaking).deviceId);
      return peak > 40 ? peak : null;
    }, { timeoutMs: 20000 });
    const silentPeak = await peakLevel(main, meterFor(silent).deviceId);
    assert.ok(silentPeak < 10, `the silent source showed ${silentPeak} (speech ${speakingPeak})`);
  });
});
