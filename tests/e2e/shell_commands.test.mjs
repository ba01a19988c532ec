// The shell's own commands from the real program's main page: runtime information, the URL
// opener's refusal, the autostart entry and the relay diagnostics line in the log file.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, programPath, Session, waitFor } from './harness.mjs';

const MAIN_URL = 'zarn://localhost/index.html';

describe('shell commands', { timeout: 120000 }, () => {
  let session;
  let main;

  before(async () => {
    session = await new Session('shell_commands').start();
    const app = await session.launch();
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

  it('writes and removes the autostart entry for the running program', async () => {
    const entry = path.join(session.env.XDG_CONFIG_HOME, 'autostart', 'com.zarn.voice.desktop');
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: false });
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    assert.deepEqual(await invoke(main, 'get_auto_start_enabled'), { ok: true, value: true });
    const text = fs.readFileSync(entry, 'utf8');
    assert.match(text, /^Name=ZARN Voice$/m);
    assert.ok(text.includes(`Exec="${fs.realpathSync(programPath())}"\n`), text);
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: false }), { ok: true, value: null });
    assert.equal(fs.existsSync(entry), false);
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
