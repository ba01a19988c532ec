// A private PulseAudio whose only input is a pipe source playing an espeak-ng sentence at the
// pace of real time, as a microphone would. `silence()` / `speak()` switch what it plays.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { waitFor } from './harness.mjs';

export const FIFO_RATE = 48000;
const SENTENCE = 'Please write down this sentence about the weather and the trains tomorrow morning.';

// Starts a PulseAudio of the session's own, with a pipe source as the only input.
async function startPulse(session) {
  const fifo = path.join(session.root, 'mic.fifo');
  const server = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--log-target=stderr', '--log-level=error',
    '-L', 'module-native-protocol-unix auth-anonymous=1',
    '-L', `module-pipe-source source_name=mic file=${fifo} format=s16le rate=${FIFO_RATE} channels=1`,
  ], { env: session.baseEnv(), stdio: ['ignore', 'ignore', 'inherit'], detached: true });
  session.children.push(server);
  const socket = path.join(session.env.XDG_RUNTIME_DIR, 'pulse', 'native');
  await waitFor('the private PulseAudio', () => fs.existsSync(socket) && fs.existsSync(fifo));
  return fifo;
}

// 48 kHz mono 16-bit speech from espeak-ng, through sox; answers the raw file.
function speechFile(session) {
  const wav = path.join(session.root, 'speech.wav');
  const raw = path.join(session.root, 'speech.raw');
  execFileSync('espeak-ng', ['-w', wav, SENTENCE]);
  execFileSync('sox', [wav, '-r', String(FIFO_RATE), '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  return raw;
}

// Writes the speech into the FIFO in 10 ms pieces at the pace of real time, over and over, from
// a process of its own (a write into a full FIFO blocks, which must not stall the test). While
// the flag file exists it writes zeros instead.
const FEEDER = `
const fs = require('node:fs');
const [fifo, raw, rate, silenceFlag] = process.argv.slice(1);
const speech = fs.readFileSync(raw);
const piece = (Number(rate) / 100) * 2;
const quiet = Buffer.alloc(piece);
const fd = fs.openSync(fifo, 'w');
let at = 0;
let next = Date.now();
const tick = () => {
  // After a blocked write, go on from now: a burst to catch up would play faster than real time.
  if (Date.now() - next > 30) next = Date.now();
  const silent = fs.existsSync(silenceFlag);
  while (Date.now() >= next) {
    if (at + piece > speech.length) at = 0;
    fs.writeSync(fd, silent ? quiet : speech.subarray(at, at + piece));
    at += piece;
    next += 10;
  }
  setTimeout(tick, Math.max(0, next - Date.now()));
};
tick();
`;

export async function startSpeechSource(session) {
  const fifo = await startPulse(session);
  const raw = speechFile(session);
  const silenceFlag = path.join(session.root, 'mic.silent');
  const feeder = spawn(process.execPath, ['-e', FEEDER, fifo, raw, String(FIFO_RATE), silenceFlag], { stdio: 'ignore', detached: true });
  session.children.push(feeder);
  // A pipe source reads its FIFO only while someone records from it; a listener of its own
  // keeps it draining, so the program always gets live audio, as from a microphone, and never
  // a backlog gathered before it started recording.
  const drain = spawn('parec', ['--device=mic', '--raw'], { env: session.baseEnv(), stdio: ['ignore', 'ignore', 'ignore'], detached: true });
  session.children.push(drain);
  return {
    silence: () => fs.writeFileSync(silenceFlag, ''),
    speak: () => fs.rmSync(silenceFlag, { force: true }),
  };
}
