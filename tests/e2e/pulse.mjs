// A private PulseAudio for end-to-end tests: pipe sources fed at the pace of real time, as
// microphones would be.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { waitFor } from './harness.mjs';

export const FIFO_RATE = 48000;

const socketOf = (session) => path.join(session.env.XDG_RUNTIME_DIR, 'pulse', 'native');

// Starts a PulseAudio of the session's own whose only inputs are pipe sources of these names;
// answers each source's FIFO by name. Again after `crashPulse`, as the same sources.
export async function startPulse(session, names) {
  const fifos = Object.fromEntries(names.map((name) => [name, path.join(session.root, `${name}.fifo`)]));
  // A server that ended without cleaning up left its FIFOs, which a pipe source will not reuse.
  for (const fifo of Object.values(fifos)) fs.rmSync(fifo, { force: true });
  const sources = names.flatMap((name) => [
    '-L', `module-pipe-source source_name=${name} file=${fifos[name]} format=s16le rate=${FIFO_RATE} channels=1`,
  ]);
  const server = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--log-target=stderr', '--log-level=error',
    '-L', 'module-native-protocol-unix auth-anonymous=1',
    ...sources,
  ], { env: session.baseEnv(), stdio: ['ignore', 'ignore', 'inherit'], detached: true });
  session.children.push(server);
  session.pulse = server;
  await waitFor('the private PulseAudio', () => fs.existsSync(socketOf(session)) && Object.values(fifos).every((fifo) => fs.existsSync(fifo)));
  return fifos;
}

// Ends the session's PulseAudio as a crash would, without a word to its clients, and waits for
// it to be gone; its leftovers are removed, so that `startPulse` can bring it back.
export async function crashPulse(session) {
  const server = session.pulse;
  const ended = new Promise((resolve) => server.once('exit', resolve));
  if (server.exitCode === null && server.signalCode === null) {
    process.kill(server.pid, 'SIGKILL');
    await ended;
  }
  fs.rmSync(socketOf(session), { force: true });
  fs.rmSync(path.join(session.env.XDG_RUNTIME_DIR, 'pulse', 'pid'), { force: true });
}

// 48 kHz mono 16-bit speech from espeak-ng, through sox; answers the raw file. Both run in the
// session's folders: espeak-ng opens a sound-server client even to write a file, which outside
// them would leave its runtime folder in /tmp and its cookie in the user's home.
export function speechFile(session) {
  const wav = path.join(session.root, 'speech.wav');
  const raw = path.join(session.root, 'speech.raw');
  const env = session.baseEnv();
  execFileSync('espeak-ng', ['-w', wav, 'Please write down this sentence about the weather and the trains tomorrow morning.'], { env });
  execFileSync('sox', [wav, '-r', String(FIFO_RATE), '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw], { env });
  return raw;
}

// Writes the speech into the FIFO in 10 ms pieces at the pace of real time, over and over, from
// a process of its own (a write into a full FIFO blocks, which must not stall the test). While
// the silence flag file exists it writes zeros instead, as a muted microphone would.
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
  const silent = silenceFlag !== '' && fs.existsSync(silenceFlag);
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

// `silenceFlag`: a file whose presence silences the source (none by default).
export function feedForever(session, source, fifo, raw, silenceFlag = '') {
  const feeder = spawn(process.execPath, ['-e', FEEDER, fifo, raw, String(FIFO_RATE), silenceFlag], { stdio: 'ignore', detached: true });
  session.children.push(feeder);
  // A pipe source reads its FIFO only while someone records from it; a listener of its own
  // keeps it draining, so the program always gets live audio, as from a microphone, and never
  // a backlog gathered before it started recording.
  const drain = spawn('parec', [`--device=${source}`, '--raw'], { env: session.baseEnv(), stdio: ['ignore', 'ignore', 'ignore'], detached: true });
  session.children.push(drain);
}
