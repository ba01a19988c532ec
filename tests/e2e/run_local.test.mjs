// The local try of `scripts/run --local`: its launcher (scripts/with-doubles.mjs) runs the real
// test build with the account-service and relay doubles, which live and end with it. Started as
// a person would, in a private desktop with a microphone speaking a sentence, it runs beside the
// user's own copy of the program, signs in with any six-digit code and dictates the relay
// double's fixed text into another program, keeps the program's data in the folder it is given
// (nothing in the user's home, not even a keyring), prints no page of the web engine's set-up,
// and leaves nothing behind, neither on Ctrl+C nor when the program ends by itself.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { invoke, programPath, repoRoot, sleep, waitFor } from './harness.mjs';
import { feedForever, speechFile, startPulse } from './pulse.mjs';
import { accountUrl, fieldText, MAIN_URL, openTextField, pressShortcut, recordUntilRecording, skip, startRoadDesktop, watchDictations } from './dictationRoad.mjs';
import { DEFAULT_SCRIPT } from '../doubles/relay-double.mjs';

const LAUNCHER = path.join(repoRoot, 'scripts', 'with-doubles.mjs');
const FIELD_TEXT = 'Notes: ';
const SHORTCUT = 'ctrl+shift+space';
const relayUrl = process.env.ZARN_UI_VOICE_RELAY_URL ?? '';
const ports = () => [accountUrl, relayUrl].map((url) => Number(new URL(url).port));

// Whether something on this machine listens on the port.
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// Every file and folder under `dir`, as paths relative to it.
function listTree(dir) {
  return fs.readdirSync(dir, { recursive: true }).map(String).sort();
}


// The web engine's list of its set-up (the GL surface, every Chromium switch) at every start.
const ENGINE_SET_UP = /^(qt\.webenginecontext:|Init Parameters:|GL Type:|Surface (Type|Profile|Version):|QSG RHI Backend:|Using [\w ]+GL|\s+\*\s+(application-name|browser-subprocess-path|disable-features|enable-features) )/m;
// The script engine's word on flags that contradict each other ("Warning: disabling flag ...").
const SCRIPT_ENGINE_FLAG_WARNING = /^Warning: .*\bflags?\b/m;

// Whether any process of the launcher's group is left.
function groupAlive(pid) {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
}

describe('the local try', { timeout: 280000, skip }, () => {
  const road = {};
  let session;
  let data;
  let launcher;
  let main;
  let homeBefore;

  // The program's instance sockets left in the local try's folder or the user's runtime folder.
  const instanceSockets = () => [data, session.env.XDG_RUNTIME_DIR].flatMap((dir) => listTree(dir)
    .filter((name) => path.basename(name).startsWith('com.zarn.voice') && fs.lstatSync(path.join(dir, name)).isSocket())
    .map((name) => path.join(dir, name)));
  const screenshot = (name) => main.screenshot({ path: path.join(session.outputDir, `${name}.png`) });

  async function start() {
    launcher = await session.launch({
      name: `launcher-${session.children.length + 1}`,
      program: process.execPath,
      args: [LAUNCHER, '--data', data, '--', programPath()],
    });
    await launcher.connect();
    main = await launcher.page(MAIN_URL);
  }

  // Everything the launcher started is gone, and so are both doubles.
  async function assertNothingLeft(program) {
    await waitFor('the launcher\'s processes to end', () => !groupAlive(launcher.pid) && !fs.existsSync(`/proc/${program}`));
    for (const port of ports()) assert.equal(await listening(port), false, `port ${port} is still held`);
  }

  before(async () => {
    session = await startRoadDesktop(road, 'run_local');
    data = path.join(session.root, 'local-try');
    const { mic } = await startPulse(session, ['mic']);
    feedForever(session, 'mic', mic, speechFile(session));
    // The other program the dictation goes into.
    await openTextField(road, FIELD_TEXT);
    homeBefore = listTree(session.env.HOME);
  });

  after(async () => {
    await session?.stop();
  });

  it('keeps the program\'s data in its own folder, and Ctrl+C ends the program in order and both doubles', async () => {
    await start();
    for (const port of ports()) assert.equal(await listening(port), true, `nothing listens on ${port}`);
    // Past the onboarding, as a finished one leaves it, so that the next start signs in.
    for (const [file, key] of [['onboarding-store.json', 'permissions-onboarding-completed'], ['onboarding-wizard-store.json', 'wizard-onboarding-completed']]) {
      const rid = await invoke(main, 'plugin:store|load', { path: file });
      assert.equal((await invoke(main, 'plugin:store|set', { rid: rid.value, key, value: true })).ok, true);
      assert.equal((await invoke(main, 'plugin:store|save', { rid: rid.value })).ok, true);
    }
    // An earlier run has taken the account's default mode already: the shortcut stays the
    // trigger at the next sign-in.
    await main.evaluate(() => window.localStorage.removeItem('zarn-voice.remote-default-mode-pending'));
    // Ctrl+C in the terminal signals the whole foreground group.
    await launcher.browser.disconnect();
    const program = launcher.programPid;
    process.kill(-launcher.pid, 'SIGINT');
    assert.equal(await launcher.waitForExit(), 130);
    await assertNothingLeft(program);
    // The program got the signal once and quit in order: only that takes its instance socket
    // away, while a second signal ends it before.
    assert.deepEqual(instanceSockets(), []);
    const kept = path.join(data, 'data', 'com.zarn.voice', 'onboarding-wizard-store.json');
    assert.ok(fs.existsSync(kept), 'the program\'s data is in the given folder');
    assert.equal(fs.existsSync(path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice')), false, 'the user\'s own data folder was used');
  });

  it('signs in with any six-digit code and dictates the relay double\'s text into another program', async () => {
    await start();
    await main.waitForSelector('input[type="email"]', { timeout: 30000 });
    await main.type('input[type="email"]', 'newcomer@example.test');
    await main.locator('button::-p-text(Send code)').click();
    await main.waitForSelector('input[inputmode="numeric"]');
    await main.type('input[inputmode="numeric"]', '907315');
    await main.locator('button::-p-text(Verify & sign in)').click();
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
    await waitFor('the signed-in user', () => main.evaluate(() => document.body.innerText.includes('newcomer@example.test')));

    // The account double's overview, as the page shows it once loaded.
    await waitFor('the overview figures', () => main.evaluate(() => document.body.innerText.includes('48,210')));
    await screenshot('signed-in');

    // The account's voice usage names the relay: a dictation started before it has come is
    // uploaded whole instead of streamed.
    await waitFor('the voice usage', () => main.evaluate(() => performance.getEntriesByType('resource').some((entry) => entry.name.includes('/api/v1/voice-usage/me'))));
    road.main = main;
    await watchDictations(road);

    // With the onboarding done, the recording shortcut is the trigger; pressed in front of the
    // text field, it starts and then stops the dictation.
    await road.x11('xdotool', ['windowactivate', '--sync', road.fieldWindow]);
    await recordUntilRecording(road, SHORTCUT);
    await sleep(2500);
    await pressShortcut(road, SHORTCUT);
    await waitFor('the dictated text in the field', () => fieldText(road) === `${FIELD_TEXT}${DEFAULT_SCRIPT.finalText}`, { timeoutMs: 30000 });
  });

  it('ends both doubles when the program ends by itself, with the program\'s exit status', async () => {
    await launcher.browser.disconnect();
    const program = launcher.programPid;
    assert.ok(program, 'the program runs under the launcher');
    // Killed, so that its status is not a plain 0 (a TERM quits it in order, with 0).
    process.kill(program, 'SIGKILL');
    assert.equal(await launcher.waitForExit(), 128 + 9);
    await assertNothingLeft(program);
  });

  it('printed no list of the web engine\'s set-up nor a warning about its script flags, and left the user\'s home and keyrings alone', () => {
    const launches = fs.readdirSync(session.outputDir).filter((name) => /^launcher-\d+\.log$/.test(name));
    assert.equal(launches.length, 2);
    for (const name of launches) {
      const printed = fs.readFileSync(path.join(session.outputDir, name), 'utf8');
      assert.ok(printed.includes('Local stand-ins:'), `${name}: ${printed}`);
      assert.doesNotMatch(printed, ENGINE_SET_UP, name);
      assert.doesNotMatch(printed, SCRIPT_ENGINE_FLAG_WARNING, name);
    }
    // The signed-in session's key went into no keyring of the user's, and no keyring service
    // was started for it.
    for (const keyrings of [path.join(session.env.HOME, '.local', 'share', 'keyrings'), path.join(session.env.XDG_DATA_HOME, 'keyrings')]) {
      assert.equal(fs.existsSync(keyrings), false, `${keyrings} was made`);
    }
    assert.deepEqual(listTree(session.env.HOME), homeBefore);
  });

  it('runs beside the user\'s own program instead of handing over to it', async () => {
    // The user's own copy of the program, on the user's data and runtime folders.
    const users = await session.launch({ name: 'users-program' });
    await users.connect();
    await users.page(MAIN_URL);
    await users.browser.disconnect();
    await start();
    // Its own page, past the onboarding it finished in its folder (a fresh account double
    // knows no earlier session).
    await main.waitForSelector('input[type="email"]', { timeout: 30000 });
    for (const port of ports()) assert.equal(await listening(port), true, `nothing listens on ${port}`);
    assert.ok(users.isRunning(), 'the user\'s program ended');

    await launcher.browser.disconnect();
    const program = launcher.programPid;
    process.kill(-launcher.pid, 'SIGINT');
    assert.equal(await launcher.waitForExit(), 130);
    await assertNothingLeft(program);
    // The user's program goes on, undisturbed.
    assert.ok(users.isRunning(), 'the user\'s program ended');
    process.kill(users.pid, 'SIGTERM');
    assert.equal(await users.waitForExit(), 0);
  });
});
