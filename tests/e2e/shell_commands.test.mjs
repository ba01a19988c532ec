// The shell's own commands from the real program's main page: runtime information, the URL
// opener and the programs it starts, the autostart entry and the relay diagnostics line in the
// log file. The program runs under a umask that lets everyone write, and its configuration
// folder does not exist yet: what it makes must still be the user's alone.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, programPath, Session, waitFor } from './harness.mjs';

const MAIN_URL = 'zarn://localhost/index.html';

describe('shell commands', { timeout: 120000 }, () => {
  let session;
  let main;

  let bin;
  let entry;

  // Stand-ins for the desktop's URL opener and sound settings, found first on PATH: the opener
  // writes down the environment and the open descriptors it got (listed by ls, which holds the
  // folder it reads as descriptor 3); the settings stay open until the test closes them.
  function installDesktopPrograms() {
    bin = path.join(session.root, 'bin');
    fs.mkdirSync(bin);
    const write = (name, script) => fs.writeFileSync(path.join(bin, name), `#!/bin/sh\n${script}\n`, { mode: 0o755 });
    write('xdg-open', [
      `env > '${path.join(bin, 'opener-env')}'`,
      `grep '^Sig\\(Ign\\|Blk\\):' /proc/self/status > '${path.join(bin, 'opener-signals')}'`,
      `exec ls /proc/self/fd > '${path.join(bin, 'opener-fds')}'`,
    ].join('\n'));
    write('gnome-control-center', [
      `echo "$$" >> '${path.join(bin, 'settings-started')}'`,
      `while [ ! -e '${path.join(bin, 'close-settings')}' ]; do sleep 0.05; done`,
    ].join('\n'));
  }

  before(async () => {
    session = await new Session('shell_commands').start();
    installDesktopPrograms();
    session.env.XDG_CONFIG_HOME = path.join(session.env.HOME, '.config');
    // Other users may pass through the folders above it, as through a usual home: only the
    // modes of what the program makes keep them out.
    for (const folder of [session.root, session.env.HOME]) fs.chmodSync(folder, 0o711);
    entry = path.join(session.env.XDG_CONFIG_HOME, 'autostart', 'com.zarn.voice.desktop');
    const umask = process.umask(0);
    let app;
    try {
      app = await session.launch({ env: { PATH: `${bin}:${process.env.PATH}` } });
    } finally {
      process.umask(umask);
    }
    await app.connect();
    main = await app.page(MAIN_URL);
  });

  after(async () => {
    await session?.stop();
  });

  it('answers the runtime information', async () => {
    assert.deepEqual(await invoke(main, 'get_desktop_runtime_info'), {
      ok: true,
      value: { version: '1.3.3', target: 'linux', arch: 'x86_64' },
    });
  });

  it('refuses an unsafe URL with its text', async () => {
    const url = 'https://example.com/a"b';
    assert.deepEqual(await invoke(main, 'open_external_url', { url }), {
      ok: false,
      error: `Refusing to open unsafe URL: ${url}`,
    });
  });

  it('starts the URL opener with the environment the program was given, not its own', async () => {
    assert.deepEqual(await invoke(main, 'open_external_url', { url: 'https://example.com/a' }), { ok: true, value: null });
    const seen = Object.fromEntries(
      fs.readFileSync(path.join(bin, 'opener-env'), 'utf8').split('\n').filter(Boolean)
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
    );
    const given = session.baseEnv();
    // The program sets the Qt platform and adds web-engine flags for itself at start-up.
    assert.equal(seen.QT_QPA_PLATFORM, given.QT_QPA_PLATFORM);
    assert.equal(seen.QTWEBENGINE_CHROMIUM_FLAGS, given.QTWEBENGINE_CHROMIUM_FLAGS);
    assert.equal(seen.XDG_CONFIG_HOME, given.XDG_CONFIG_HOME);
  });

  it('gives the URL opener none of the program\'s descriptors beyond the standard three', async () => {
    const listing = path.join(bin, 'opener-fds');
    const fds = await waitFor('the opener\'s descriptor list', () => fs.existsSync(listing) && fs.readFileSync(listing, 'utf8'));
    assert.deepEqual(fds.split('\n').filter(Boolean).map(Number).sort((a, b) => a - b), [0, 1, 2, 3]);
  });

  // The C library's posix_spawn itself leaves its two internal signals (32 and 33) ignored in
  // every program it starts, which that program's C library takes over again at its start.
  it('starts the URL opener with no signal blocked and none ignored but the C library\'s own', async () => {
    const listing = path.join(bin, 'opener-signals');
    const signals = await waitFor('the opener\'s signal masks', () => fs.existsSync(listing) && fs.readFileSync(listing, 'utf8'));
    const libraryOwn = (1n << 31n) | (1n << 32n);
    assert.equal(signals, `SigBlk:\t${'0'.repeat(16)}\nSigIgn:\t${libraryOwn.toString(16).padStart(16, '0')}\n`);
  });

  it('holds no worker while settings windows stay open, and answers when they close', async () => {
    await main.evaluate(() => {
      window.settingsAnswers = [];
      for (let i = 0; i < 5; i += 1) {
        window.__ZARN_IPC__.invoke('open_permission_settings', { permission: 'microphone' })
          .then((value) => window.settingsAnswers.push({ ok: true, value }), (error) => window.settingsAnswers.push({ ok: false, error }));
      }
    });
    const started = path.join(bin, 'settings-started');
    await waitFor('five settings windows', () => fs.existsSync(started)
      && fs.readFileSync(started, 'utf8').trim().split('\n').length === 5);
    // More programs are open than there are workers: a task still runs.
    assert.equal((await invoke(main, 'get_paste_diagnostics')).ok, true);
    assert.deepEqual(await main.evaluate(() => window.settingsAnswers), []);

    fs.writeFileSync(path.join(bin, 'close-settings'), '');
    await waitFor('the five answers', () => main.evaluate(() => window.settingsAnswers.length === 5));
    assert.deepEqual(await main.evaluate(() => window.settingsAnswers), Array(5).fill({ ok: true, value: null }));
  });

  it('writes and removes the autostart entry for the running program', async () => {
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: false });
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: true });
    const text = fs.readFileSync(entry, 'utf8');
    assert.match(text, /^Name=ZARN Voice$/m);
    assert.ok(text.includes(`Exec="${fs.realpathSync(programPath())}"\n`), text);
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: false }), { ok: true, value: null });
    assert.equal(fs.existsSync(entry), false);
  });

  // Runs a shell command as another user; answers whether it succeeded.
  const asAnotherUser = (command) => {
    try {
      execFileSync('setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', 'sh', '-c', command], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  };

  it('keeps the autostart entry and the folders made for it the user\'s alone', async () => {
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    const autostart = path.dirname(entry);
    assert.equal(fs.statSync(session.env.XDG_CONFIG_HOME).mode & 0o777, 0o700);
    assert.equal(fs.statSync(autostart).mode & 0o777, 0o700);
    assert.equal(fs.statSync(entry).mode & 0o022, 0);
    // Another user can neither rewrite the entry nor put one of their own beside it.
    assert.equal(asAnotherUser(`echo 'Exec=intruder' >> '${entry}'`), false);
    assert.equal(asAnotherUser(`echo '[Desktop Entry]' > '${path.join(autostart, 'intruder.desktop')}'`), false);
    assert.deepEqual(fs.readdirSync(autostart), ['com.zarn.voice.desktop']);
  });

  it('does not take an entry that another user rewrote for the user\'s choice, and replaces it', async () => {
    // As an older version left them: anyone may write into the folders and the entry.
    for (const made of [session.env.XDG_CONFIG_HOME, path.dirname(entry)]) fs.chmodSync(made, 0o777);
    fs.chmodSync(entry, 0o666);
    assert.equal(asAnotherUser(`sed -i 's|^Exec=.*|Exec=intruder|' '${entry}'`), true);
    const state = await invoke(main, 'get_auto_start_enabled');
    assert.equal(state.ok, false);
    assert.match(state.error, /can be changed by other users/);

    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: true });
    assert.ok(fs.readFileSync(entry, 'utf8').includes(`Exec="${fs.realpathSync(programPath())}"\n`));
    assert.equal(fs.statSync(entry).uid, process.getuid());
    assert.equal(fs.statSync(entry).mode & 0o022, 0);
    assert.equal(asAnotherUser(`echo '[Desktop Entry]' > '${path.join(path.dirname(entry), 'intruder.desktop')}'`), false);
  });

  it('writes the autostart entry through a new file, never through a link planted beside it', async () => {
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: false }), { ok: true, value: null });
    const victim = path.join(session.root, 'the-users-file.txt');
    fs.writeFileSync(victim, 'the user\'s own words');
    fs.symlinkSync(victim, `${entry}.tmp`);
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    assert.equal(fs.readFileSync(victim, 'utf8'), 'the user\'s own words');
    assert.ok(fs.lstatSync(entry).isFile(), 'the entry is a link');
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: true });
  });

  it('judges a link at the autostart entry\'s name as no entry, and enabling puts a file of its own there', async () => {
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: false }), { ok: true, value: null });
    // An entry switched on, but not the program's own: through the link it would read as enabled.
    const elsewhere = path.join(session.root, 'someone-elses.desktop');
    const theirs = '[Desktop Entry]\nType=Application\nExec=someone-elses-program\nHidden=false\n';
    fs.writeFileSync(elsewhere, theirs, { mode: 0o600 });
    fs.symlinkSync(elsewhere, entry);
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: false });
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    assert.ok(fs.lstatSync(entry).isFile(), 'the link is still in place');
    assert.ok(fs.readFileSync(entry, 'utf8').includes(`Exec="${fs.realpathSync(programPath())}"\n`));
    assert.equal(fs.readFileSync(elsewhere, 'utf8'), theirs);
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: true });
  });

  // A page's reason of 26 MB, three times: each record is cut to a sentence's length, the log
  // keeps the records of the start (it is never restarted for them), the bidirectional
  // controls in it are escaped, and the program answers the next call.
  it('cuts a page\'s flood of a reason to a sane length and keeps the start\'s records', async () => {
    const log = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice', 'logs', 'ZARN Voice.log');
    const firstLine = () => fs.readFileSync(log, 'utf8').split('\n')[0];
    const startRecord = firstLine();
    const sizeBefore = fs.statSync(log).size;
    const answers = await main.evaluate(async () => {
      const reason = `\u202eflipped\u2066 ${'r'.repeat(26 * 1024 * 1024)}`;
      const outcomes = [];
      for (let i = 0; i < 3; i += 1) {
        outcomes.push(await window.__ZARN_IPC__.invoke('log_recording_diagnostics', { durationSecs: 1, peakDb: null, isSilent: false, reason })
          .then(() => 'ok', (error) => String(error)));
      }
      return outcomes;
    });
    assert.deepEqual(answers, ['ok', 'ok', 'ok']);
    assert.deepEqual(await invoke(main, 'is_recording_active', {}), { ok: true, value: false });
    assert.equal(firstLine(), startRecord);
    const lines = fs.readFileSync(log, 'utf8').split('\n').filter((l) => l.includes('recording_diagnostics: kept'));
    assert.equal(lines.length, 3);
    const reason = `\\u{202e}flipped\\u{2066} ${'r'.repeat(500 - 10)}\u2026`;
    for (const line of lines) {
      assert.match(line, /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[app_lib::audio\]\[INFO\] /);
      assert.ok(line.endsWith(`reason=${reason} duration_secs=1.00 peak_db=None`), line.slice(0, 300));
    }
    assert.ok(fs.statSync(log).size - sizeBefore < 10000, `the log grew by ${fs.statSync(log).size - sizeBefore} bytes`);
  });

  it('logs a relay diagnostics event as one line', async () => {
    const event = {
      eventType: 'socket_closed', occurredAtMs: 1765000000000, clientSessionId: '0b7e4c2a-1f3d-4a5b-8c6d-7e8f9a0b1c2d',
      elapsedMs: 5, connectAttempt: 1, framesSent: 2, bytesSent: 6400, bufferedAmount: 0, maxBufferedAmount: 3200,
      pendingFrames: 0, closeCode: 1006,
    };
    assert.deepEqual(await invoke(main, 'log_voice_relay_diagnostics', { event }), { ok: true, value: null });
    const log = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice', 'logs', 'ZARN Voice.log');
    const line = await waitFor('the diagnostics line in the log file', () => {
      const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
      return text.split('\n').find((l) => l.includes('voice_relay_diagnostics: event=socket_closed'));
    });
    assert.match(line, /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[app_lib::voice_relay_diagnostics\]\[WARN\] /);
    assert.ok(line.endsWith('close_code=1006 close_reason=- close_was_clean=-'), line);
  });
});
