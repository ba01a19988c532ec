// What planted files and other windows cannot make the real program do, in one start: the
// recording files a killed run left behind are gone once the program has started (nothing
// else in the folder is); a link or a FIFO planted in the dictation-audio folder is replaced by
// the entry's file, never written through nor waited on; a link planted as the history database
// is set aside, not opened; a database opened as a store, or a store as a database, is refused
// and renamed by neither, a store never replaces a database made under its name since it was
// opened, and an empty file is no database; only the main window may hold the recording triggers off, and they
// come back when the main page that held them off goes away.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { invoke, listen, receivedEvents, Session, sleep, waitFor } from './harness.mjs';

const execFileAsync = promisify(execFile);
const MAIN_URL = 'zarn://localhost/index.html';
const RIFF = [82, 73, 70, 70];
// The program's own names for a recording's files, from a start time long past.
const LEFTOVERS = ['recording-1700000000000.wav', 'recording-1700000000000-raw.wav', 'recording-1700000000123-raw.wav'];
const NOT_OURS = ['notes.wav', 'recording-1700000000000.wav.part', 'keep-me.txt'];
const TOGGLE = 'recording-toggle-requested';
const HISTORY = 'sqlite:zarn-history.db';
const CREATE_HISTORY = 'CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, '
  + 'text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)';
const EMPTY_STORE = '{}\n';

// Answers the command's outcome, or 'no answer' when none came within `ms`: a command the
// program is stuck on must fail the check, not hang the test.
async function invokeWithin(page, command, args, ms = 10000) {
  return Promise.race([invoke(page, command, args), sleep(ms).then(() => 'no answer')]);
}

describe('planted files and trigger suspension', { timeout: 180000 }, () => {
  let session;
  let app;
  let main;
  let overlay;
  let data;
  let dictationAudio;
  let outsideHistory;

  // Presses the default recording shortcut; presses closer than the debounce would be dropped.
  async function pressRecordingShortcut() {
    await sleep(500);
    await execFileAsync('xdotool', ['key', 'ctrl+shift+space'], { env: session.baseEnv() });
  }

  before(async () => {
    session = await new Session('planted_files_and_triggers').start();
    data = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice');
    const recordings = path.join(data, 'recordings');
    dictationAudio = path.join(data, 'dictation-audio');
    fs.mkdirSync(recordings, { recursive: true, mode: 0o700 });
    fs.mkdirSync(dictationAudio, { mode: 0o700 });
    for (const name of [...LEFTOVERS, ...NOT_OURS]) fs.writeFileSync(path.join(recordings, name), 'RIFF', { mode: 0o600 });
    outsideHistory = path.join(session.root, 'outside', 'history.db');
    fs.mkdirSync(path.dirname(outsideHistory));
    fs.symlinkSync(outsideHistory, path.join(data, 'zarn-history.db'));
    fs.writeFileSync(path.join(data, 'auth-store.json'), EMPTY_STORE, { mode: 0o600 });

    app = await session.launch();
    await app.connect();
    main = await app.page(MAIN_URL);
    overlay = await app.page((url) => url.endsWith('#recording-overlay'));
    // The recording trigger is the default shortcut, as the settings the main page registers
    // at its start say.
    await waitFor('the command bridge', () => main.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
    await main.evaluate((settings) => window.localStorage.setItem('zarn-voice.settings', settings),
      JSON.stringify({ recordingTrigger: 'shortcut', hotkey: 'CmdOrCtrl+Shift+Space' }));
    await main.reload();
    await listen(overlay, TOGGLE);
    await waitFor('the shortcut to toggle', async () => {
      await pressRecordingShortcut();
      return (await receivedEvents(overlay, TOGGLE)).length > 0;
    });
  });

  after(async () => {
    await session?.stop();
  });

  it('removes the recording files a killed run left, and nothing else', async () => {
    const recordings = path.join(data, 'recordings');
    await waitFor('the leftover recordings to go', () => LEFTOVERS.every((name) => !fs.existsSync(path.join(recordings, name))));
    assert.deepEqual(fs.readdirSync(recordings).sort(), [...NOT_OURS].sort());
  });

  it('replaces a link planted as a dictation entry instead of writing through it', async () => {
    const victim = path.join(session.root, 'the-users-file.txt');
    fs.writeFileSync(victim, 'the user\'s own words');
    const entry = path.join(dictationAudio, 'planted-link.wav');
    fs.symlinkSync(victim, entry);
    const written = await invoke(main, 'write_dictation_audio', { entryId: 'planted-link', audioBytes: RIFF });
    assert.deepEqual(written, { ok: true, value: entry });
    assert.equal(fs.readFileSync(victim, 'utf8'), 'the user\'s own words');
    assert.ok(fs.lstatSync(entry).isFile(), 'the entry is still a link');
    assert.deepEqual([...fs.readFileSync(entry)], RIFF);
  });

  it('sets a link planted as the history database aside and opens a database of its own', async () => {
    assert.deepEqual(await invoke(main, 'plugin:sql|load', { db: HISTORY }), { ok: true, value: HISTORY });
    assert.equal((await invoke(main, 'plugin:sql|execute', { db: HISTORY, query: CREATE_HISTORY, values: [] })).ok, true);
    assert.deepEqual(fs.readdirSync(path.dirname(outsideHistory)), [], 'a file was made where the link pointed');
    const history = path.join(data, 'zarn-history.db');
    assert.ok(fs.lstatSync(history).isFile(), 'the history is not a file of the data folder');
    assert.equal(fs.statSync(history).mode & 0o777, 0o600);
    const kept = fs.readdirSync(data).filter((name) => name.startsWith('zarn-history.db.damaged-'));
    assert.equal(kept.length, 1, fs.readdirSync(data).join(', '));
    assert.equal(fs.readlinkSync(path.join(data, kept[0])), outsideHistory);
  });

  it('refuses a database opened as a store and a store opened as a database, and renames neither', async () => {
    const before = fs.readdirSync(data).sort();
    const history = fs.readFileSync(path.join(data, 'zarn-history.db'));
    const asStore = await invoke(main, 'plugin:store|load', { path: 'zarn-history.db' });
    assert.equal(asStore.ok, false);
    assert.match(asStore.error, /zarn-history\.db is a database, not a store's file, and stays as it is$/);
    const asDatabase = await invoke(main, 'plugin:sql|load', { db: 'sqlite:auth-store.json' });
    assert.equal(asDatabase.ok, false);
    assert.match(asDatabase.error, /auth-store\.json is a store's file, not a database, and stays as it is$/);
    assert.deepEqual(fs.readdirSync(data).sort(), before);
    assert.deepEqual(fs.readFileSync(path.join(data, 'zarn-history.db')), history);
    assert.equal(fs.readFileSync(path.join(data, 'auth-store.json'), 'utf8'), EMPTY_STORE);
  });

  it('never lets a store opened while its name was free replace a database made there, nor takes an empty file for one', async () => {
    const late = path.join(data, 'late.db');
    const opened = await invoke(main, 'plugin:store|load', { path: 'late.db' });
    assert.equal(opened.ok, true, opened.error);
    assert.deepEqual(await invoke(main, 'plugin:sql|load', { db: 'sqlite:late.db' }), { ok: true, value: 'sqlite:late.db' });
    assert.equal((await invoke(main, 'plugin:sql|execute', { db: 'sqlite:late.db', query: 'CREATE TABLE t (a)', values: [] })).ok, true);
    const database = fs.readFileSync(late);
    const written = await invoke(main, 'plugin:store|set', { rid: opened.value, key: 'k', value: 1 });
    assert.equal(written.ok, false);
    assert.match(written.error, /late\.db is a database, not a store's file, and stays as it is$/);
    assert.deepEqual(fs.readFileSync(late), database);
    assert.deepEqual(await invoke(main, 'plugin:sql|select', { db: 'sqlite:late.db', query: 'SELECT count(*) AS n FROM t', values: [] }),
      { ok: true, value: [{ n: 0 }] });

    const emptied = path.join(data, 'emptied-store.json');
    fs.writeFileSync(emptied, '', { mode: 0o600 });
    const asDatabase = await invoke(main, 'plugin:sql|load', { db: 'sqlite:emptied-store.json' });
    assert.equal(asDatabase.ok, false);
    assert.match(asDatabase.error, /emptied-store\.json is an empty file, not a database, and stays as it is$/);
    assert.equal(fs.statSync(emptied).size, 0);
  });

  it('refuses to let a small window hold the triggers off, and they keep firing', async () => {
    assert.deepEqual(await invoke(overlay, 'set_hotkey_triggers_suspended', { suspended: true }), {
      ok: false,
      error: 'Command set_hotkey_triggers_suspended not allowed by ACL',
    });
    const seen = (await receivedEvents(overlay, TOGGLE)).length;
    await pressRecordingShortcut();
    await waitFor('a toggle from the shortcut', async () => (await receivedEvents(overlay, TOGGLE)).length > seen);
  });

  it('gives the triggers back when the main page that held them off goes away', async () => {
    assert.deepEqual(await invoke(main, 'set_hotkey_triggers_suspended', { suspended: true }), { ok: true, value: null });
    // Another document in the main window, one that never gives the triggers back itself.
    await main.goto('zarn://localhost/index.html?elsewhere#escape-cancel-notification');
    const seen = (await receivedEvents(overlay, TOGGLE)).length;
    await pressRecordingShortcut();
    await waitFor('a toggle from the shortcut', async () => (await receivedEvents(overlay, TOGGLE)).length > seen);
    assert.match(app.log(), /Recording triggers back on/);
  });

  it('replaces a FIFO planted as a dictation entry without waiting on it', async () => {
    const entry = path.join(dictationAudio, 'planted-fifo.wav');
    execFileSync('mkfifo', [entry]);
    assert.deepEqual(await invokeWithin(main, 'write_dictation_audio', { entryId: 'planted-fifo', audioBytes: RIFF }),
      { ok: true, value: entry });
    assert.ok(fs.lstatSync(entry).isFile(), 'the entry is still a FIFO');
    assert.deepEqual([...fs.readFileSync(entry)], RIFF);
    // The program goes on answering.
    assert.equal((await invokeWithin(main, 'get_desktop_runtime_info')).ok, true);
  });
});
