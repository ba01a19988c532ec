// One copy of the real program per data folder, whatever was done to the files that find it: a
// copy records while its socket is removed or replaced (as a cleaner of the runtime folder
// would), and makes it again so that a second start hands over; while a FIFO, a link or a
// folder stands at its lock's name, a second start ends with a message of its own; the
// recording goes on untouched throughout. Killed with SIGKILL during
// a recording, it leaves files that the next start sweeps, and nothing else. A start hands
// nothing to a listener of another user, and does not use a runtime folder others may write
// into; a link at the log's name is not written through.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { findWindows, invoke, requestClose, Session, sleep, waitFor, waitForWindowDrawn, waitForWindows } from './harness.mjs';
import { feedForever, speechFile, startPulse } from './pulse.mjs';

const MAIN_URL = 'zarn://localhost/index.html';
const IDENTIFIER = 'com.zarn.voice';
const NOBODY = 65534;
const NOT_OURS = ['notes.wav', 'recording-1700000000000.wav.part', 'keep-me.txt'];

// A listener of another user: binds the socket and takes the lock as this (root) process, then
// runs as `uid` when it begins to listen, which is what a peer's credentials show. Prints the
// number of bytes each connection sent it, one line each.
const FOREIGN_LISTENER = `
import fcntl, os, socket, sys
lock_path, socket_path, uid = sys.argv[1], sys.argv[2], int(sys.argv[3])
lock = open(lock_path, 'a')
fcntl.flock(lock, fcntl.LOCK_EX)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(socket_path)
os.chmod(socket_path, 0o777)
os.setgid(uid)
os.setuid(uid)
server.listen(8)
print('ready', flush=True)
while True:
    connection, _ = server.accept()
    received = 0
    while True:
        chunk = connection.recv(4096)
        if not chunk:
            break
        received += len(chunk)
    connection.close()
    print(received, flush=True)
`;

describe('one copy per data folder', { timeout: 280000 }, () => {
  let session;
  let app;
  let main;
  let data;
  let recordings;
  let recording;
  let shotTaken = false;

  const names = () => (fs.existsSync(recordings) ? fs.readdirSync(recordings).sort() : []);
  const size = (name) => fs.statSync(path.join(recordings, name)).size;

  // The recording's files are there and still growing.
  async function assertRecordingGoesOn(what) {
    for (const name of recording) assert.ok(fs.existsSync(path.join(recordings, name)), `${what}: ${name} is gone`);
    const before = size(recording[0]);
    await waitFor(`${what}: the recording to grow`, () => size(recording[0]) > before);
    assert.ok(app.isRunning(), `${what}: the recording copy ended`);
  }

  // A start that must not run: it says why on standard error and in a window of its own, and
  // ends with 101 once that window is closed, having started no page.
  async function refusedStart(name, message, env = {}) {
    const later = await session.launch({ name, debug: false, env });
    await waitFor(`${name}: the message`, () => message.test(later.log()) || !later.isRunning(), { timeoutMs: 30000 });
    const [box] = await waitForWindows(session, 'ZARN Voice', { timeoutMs: 30000 });
    if (!shotTaken) {
      await waitForWindowDrawn(session, 'ZARN Voice', path.join(session.outputDir, 'already-running.png'));
      shotTaken = true;
    }
    // It waits for the user.
    await sleep(500);
    assert.ok(later.isRunning(), `${name} ended before its window was closed`);
    await requestClose(session, box);
    assert.equal(await later.waitForExit(), 101, later.log());
    assert.match(later.log(), message);
    assert.doesNotMatch(later.log(), /Recording overlay window created/, `${name} started its windows`);
  }

  function startForeignListener(lock, socket) {
    const listener = spawn('python3', ['-c', FOREIGN_LISTENER, lock, socket, String(NOBODY)], { stdio: ['ignore', 'pipe', 'inherit'], detached: true });
    session.children.push(listener);
    const output = { text: '' };
    listener.stdout.on('data', (chunk) => { output.text += chunk.toString(); });
    return { listener, output, ready: waitFor('the foreign listener', () => output.text.startsWith('ready\n')) };
  }

  // A start on a data folder of its own that must run: answers it once its main page is up.
  async function runningStart(name, env) {
    const other = await session.launch({ name, env });
    await other.connect();
    await other.page(MAIN_URL);
    return other;
  }

  async function endRunning(other) {
    process.kill(other.programPid, 'SIGTERM');
    assert.equal(await other.waitForExit(), 0, other.log());
  }

  before(async () => {
    session = await new Session('one_copy_per_data_folder').start();
    const { mic } = await startPulse(session, ['mic']);
    feedForever(session, 'mic', mic, speechFile(session));
    data = path.join(session.env.XDG_DATA_HOME, IDENTIFIER);
    recordings = path.join(data, 'recordings');
    app = await session.launch();
    await app.connect();
    main = await app.page(MAIN_URL);
    await waitFor('the command bridge', () => main.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
    // Its main window hidden, the only window of that title is a refused start's message.
    const [windowId] = await waitForWindows(session, 'ZARN Voice');
    await requestClose(session, windowId);
    await waitFor('the main window to hide', async () => (await findWindows(session, 'ZARN Voice')).length === 0);
    const started = await invoke(main, 'start_recording', { streamPcm: false });
    assert.equal(started.ok, true, started.error);
    await waitFor('the recording\'s two files', () => names().length === 2);
    recording = names();
  });

  after(async () => {
    await session?.stop();
  });

  // A start the copy takes over: it ends with 0 and the copy shows its main window, which is
  // hidden again for the next check.
  async function handedOverStart(name, env = {}) {
    const later = await session.launch({ name, debug: false, env });
    assert.equal(await later.waitForExit(), 0, later.log());
    const [windowId] = await waitForWindows(session, 'ZARN Voice');
    await requestClose(session, windowId);
    await waitFor('the main window to hide', async () => (await findWindows(session, 'ZARN Voice')).length === 0);
  }

  it('listens again at once when a cleaner removes or replaces its socket, so a second start hands over', async () => {
    const socket = path.join(session.env.XDG_RUNTIME_DIR, `${IDENTIFIER}-sim.sock`);
    const stranger = path.join(session.root, 'not-a-socket');
    for (const [how, attack] of [
      ['removed', () => fs.rmSync(socket)],
      ['replaced', () => { fs.writeFileSync(stranger, 'x'); fs.renameSync(stranger, socket); }],
    ]) {
      const before = fs.lstatSync(socket).ino;
      attack();
      await waitFor(`the socket ${how} to be made again`, () => {
        const now = fs.existsSync(socket) && fs.lstatSync(socket);
        return now && now.isSocket() && now.ino !== before;
      });
      await handedOverStart(`socket-${how}`);
      await assertRecordingGoesOn(`socket ${how}`);
    }
    assert.match(app.log(), new RegExp(`\\[framework::single_instance\\]\\[WARN\\] the instance socket ${socket} was removed or replaced; listening there again`));
  });

  it('ends a second start that finds anything but a regular file at the lock\'s name, and leaves it there', async () => {
    const lock = path.join(data, `${IDENTIFIER}-sim.lock`);
    const held = `${lock}.held`;
    const planted = {
      FIFO: () => execFileSync('mkfifo', ['-m', '600', lock]),
      link: () => fs.symlinkSync(path.join(session.root, 'elsewhere'), lock),
      folder: () => fs.mkdirSync(lock, { mode: 0o700 }),
    };
    const kindOf = (stat) => (stat.isFIFO() ? 'FIFO' : stat.isSymbolicLink() ? 'link' : stat.isDirectory() ? 'folder' : 'file');
    // A start from another session (a runtime folder of its own) finds the copy only through
    // the data folder's lock.
    const otherSession = () => {
      const runtime = fs.mkdtempSync(path.join(session.root, 'other-session-'));
      fs.chmodSync(runtime, 0o700);
      return { XDG_RUNTIME_DIR: runtime };
    };
    for (const [kind, plant] of Object.entries(planted)) {
      // The running copy keeps its lock on the file under another name.
      fs.renameSync(lock, held);
      plant();
      await refusedStart(`lock-${kind}`,
        new RegExp(`the instance lock ${lock} is a ${kind}, not a regular file of this user, and is left as it is`), otherSession());
      assert.equal(kindOf(fs.lstatSync(lock)), kind, `the ${kind} was replaced`);
      assert.equal(fs.existsSync(path.join(session.root, 'elsewhere')), false, 'a file was made through the link');
      fs.rmSync(lock, { recursive: true });
      fs.renameSync(held, lock);
      await assertRecordingGoesOn(kind);
    }
    // The copy's own lock file made unreadable: root opens it anyway, finds it held and hands
    // over; any other user cannot open it and does not start.
    fs.chmodSync(lock, 0o000);
    if (process.getuid() === 0) await handedOverStart('lock-mode-000', otherSession());
    else await refusedStart('lock-mode-000', new RegExp(`failed to open instance lock ${lock}: Permission denied`), otherSession());
    assert.equal(fs.statSync(lock).mode & 0o777, 0);
    fs.chmodSync(lock, 0o600);
    await assertRecordingGoesOn('mode 000');
  });

  it('hands nothing to a listener of another user, and runs on a data folder of its own', { skip: process.getuid() !== 0 && 'needs root to listen as another user' }, async () => {
    const runtime = fs.mkdtempSync(path.join(session.root, 'runtime-with-stranger-'));
    fs.chmodSync(runtime, 0o700);
    const { output, ready } = startForeignListener(path.join(runtime, `${IDENTIFIER}-sim.lock`), path.join(runtime, `${IDENTIFIER}-sim.sock`));
    await ready;
    const otherData = fs.mkdtempSync(path.join(session.root, 'other-data-'));
    const other = await runningStart('stranger-listens', { XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: otherData });
    assert.match(other.log(), new RegExp(`refused to hand over to ${runtime}/${IDENTIFIER}-sim\\.sock: a process of another user listens there`));
    await waitFor('the connection to end', () => output.text.split('\n').length > 2);
    assert.deepEqual(output.text.trim().split('\n').slice(1).map(Number).filter((n) => n > 0), [], 'the stranger received bytes');
    await endRunning(other);
  });

  it('does not use a runtime folder others may write into, nor write the log through a link at its name', { skip: process.getuid() !== 0 && 'needs root to listen as another user' }, async () => {
    // As the attacker left it: a folder open to all, with a lock and a socket of theirs.
    const runtime = fs.mkdtempSync(path.join(session.root, 'runtime-open-to-all-'));
    fs.chmodSync(runtime, 0o777);
    const { output, ready } = startForeignListener(path.join(runtime, `${IDENTIFIER}-sim.lock`), path.join(runtime, `${IDENTIFIER}-sim.sock`));
    await ready;
    const otherData = fs.mkdtempSync(path.join(session.root, 'other-data-'));
    const logs = path.join(otherData, IDENTIFIER, 'logs');
    fs.mkdirSync(logs, { recursive: true, mode: 0o700 });
    const victim = path.join(session.root, 'the-users-file.txt');
    fs.writeFileSync(victim, 'the user\'s own words\n');
    fs.symlinkSync(victim, path.join(logs, 'ZARN Voice.log'));

    const other = await runningStart('open-runtime-folder', { XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: otherData });
    const printed = other.log();
    assert.match(printed, new RegExp(`\\[WARN\\] the runtime folder ${runtime} is not this user's alone; using a private folder instead`));
    assert.equal(output.text, 'ready\n', 'the stranger was reached');
    // The log goes to standard error, first with why; the link's target stays as it was.
    assert.match(printed, new RegExp(`\\[framework::log\\]\\[WARN\\] the log file ${logs}/ZARN Voice\\.log is a link, not a regular file: it is neither followed nor written, and the log goes to standard error only`));
    assert.equal(fs.readFileSync(victim, 'utf8'), 'the user\'s own words\n');
    assert.ok(fs.lstatSync(path.join(logs, 'ZARN Voice.log')).isSymbolicLink());
    await endRunning(other);
  });

  it('after the copy is killed during its recording, the next start sweeps only the files it left', async () => {
    for (const name of NOT_OURS) fs.writeFileSync(path.join(recordings, name), 'RIFF', { mode: 0o600 });
    const program = app.programPid;
    process.kill(program, 'SIGKILL');
    await app.waitForExit();
    assert.deepEqual(names(), [...recording, ...NOT_OURS].sort());

    const next = await session.launch({ name: 'after-kill' });
    await next.connect();
    const nextMain = await next.page(MAIN_URL);
    await waitFor('the command bridge', () => nextMain.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
    const started = await invoke(nextMain, 'start_recording', { streamPcm: false });
    assert.equal(started.ok, true, started.error);
    await waitFor('the killed copy\'s files to go', () => recording.every((name) => !names().includes(name)));
    const own = names().filter((name) => !NOT_OURS.includes(name));
    assert.equal(own.length, 2, names().join(', '));
    await sleep(1000);
    const stopped = await invoke(nextMain, 'stop_recording', {});
    assert.equal(stopped.ok, true, stopped.error);
    assert.deepEqual([path.basename(stopped.value.file_path), path.basename(stopped.value.raw_file_path)].sort(), own);
    for (const file of [stopped.value.file_path, stopped.value.raw_file_path]) assert.ok(fs.statSync(file).size > 44, `${file} is empty`);
    assert.deepEqual(names(), [...own, ...NOT_OURS].sort());
  });
});
