// Runs a program with the account-service and relay doubles (tests/doubles/) listening where the
// test build expects its services, and stops both when the program ends or on Ctrl+C: the whole
// road of a dictation, tried with no real service. Any six-digit code signs in; every dictation
// reads the relay double's fixed text. `scripts/run --local` starts the test build through it.
//
//   node scripts/with-doubles.mjs --data <folder> -- <program> [args...]
//
// ZARN_UI_API_BASE_URL and ZARN_UI_VOICE_RELAY_URL are the addresses the program was built
// against. The program keeps its data, settings, cache and runtime files under <folder>, apart
// from the user's own: a session signed in with the doubles, its history and an autostart entry
// of the test build never mix with those of the program a user runs, and with the user's own
// program running it starts beside it instead of handing over to it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { startAccountDouble } from '../tests/doubles/account-double.mjs';
import { DEFAULT_SCRIPT, startRelayDouble } from '../tests/doubles/relay-double.mjs';

// A program that ignores the signal it was passed on is killed after this long.
const EXIT_GRACE_MS = 10000;

const { values: options, positionals: command } = parseArgs({ options: { data: { type: 'string' } }, allowPositionals: true });
const accountUrl = process.env.ZARN_UI_API_BASE_URL;
const relayUrl = process.env.ZARN_UI_VOICE_RELAY_URL;
if (!options.data || command.length === 0 || !accountUrl || !relayUrl) {
  console.error('usage: ZARN_UI_API_BASE_URL=… ZARN_UI_VOICE_RELAY_URL=… node scripts/with-doubles.mjs --data <folder> -- <program> [args...]');
  process.exit(2);
}
const portOf = (url) => Number(new URL(url).port);

// The desktop's session bus, sound server and Wayland display are found through the user's
// runtime folder when their variables do not name them; the program gets a runtime folder of
// its own, so they are named for it.
function sessionServicesOutsideTheRuntimeFolder(user) {
  const runtime = user.XDG_RUNTIME_DIR;
  if (!runtime) return {};
  const found = (name) => fs.existsSync(path.join(runtime, name));
  const named = {};
  if (!user.DBUS_SESSION_BUS_ADDRESS && found('bus')) named.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(runtime, 'bus')}`;
  if (!user.PULSE_SERVER && found(path.join('pulse', 'native'))) named.PULSE_SERVER = `unix:${path.join(runtime, 'pulse', 'native')}`;
  if (user.WAYLAND_DISPLAY && !path.isAbsolute(user.WAYLAND_DISPLAY)) named.WAYLAND_DISPLAY = path.join(runtime, user.WAYLAND_DISPLAY);
  return named;
}

let account;
let relay;
try {
  account = await startAccountDouble({ port: portOf(accountUrl), voiceRelayUrl: relayUrl });
  relay = await startRelayDouble({ port: portOf(relayUrl) });
} catch (error) {
  await account?.stop();
  console.error(`the local services could not start: ${error.message}`);
  process.exit(1);
}

const env = { ...process.env, ...sessionServicesOutsideTheRuntimeFolder(process.env) };
const folders = [['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'], ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'runtime']];
for (const [variable, folder] of folders) {
  env[variable] = path.resolve(options.data, folder);
  fs.mkdirSync(env[variable], { recursive: true, mode: 0o700 });
}
// The seal key of the signed-in session would go into the desktop's keyring, outside that
// folder, or a keyring service would be started that writes into the user's home: the program
// is pointed at a service name nobody provides, and keeps its (stand-in) session unsealed in
// its own folder, readable by the user only.
env.SECRET_SERVICE_BUS_NAME = 'com.zarn.voice.LocalTryKeepsNoKeys';
console.log(`Local stand-ins: the account service at ${account.url} (any six-digit code signs in) and the relay at ${relay.url}`
  + ` (every dictation reads "${DEFAULT_SCRIPT.finalText}"). The program's data: ${path.resolve(options.data)}. Ctrl+C ends all three.`);

// In a session of its own: the terminal's Ctrl+C (and hang-up) reach this launcher alone, which
// passes each signal on once. In the terminal's group the program got Ctrl+C twice, from the
// terminal and from here, and its second signal ended it at once instead of in order.
const program = spawn(command[0], command.slice(1), { env, stdio: 'inherit', detached: true });
let endedBy = null;
for (const signal of ['SIGHUP', 'SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    endedBy ??= signal;
    program.kill(signal);
    setTimeout(() => program.kill('SIGKILL'), EXIT_GRACE_MS).unref();
  });
}

const outcome = await new Promise((resolve) => {
  program.once('error', (error) => resolve({ error }));
  program.once('exit', (code, signal) => resolve({ code, signal }));
});
await Promise.allSettled([account.stop(), relay.stop()]);
if (outcome.error) {
  console.error(`${command[0]} could not start: ${outcome.error.message}`);
  process.exit(1);
}
const signal = endedBy ?? outcome.signal;
process.exit(signal ? 128 + os.constants.signals[signal] : outcome.code);
