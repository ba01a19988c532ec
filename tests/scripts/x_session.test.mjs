// scripts/x-session, which gives the integration tests their X servers: the server picks its own
// display, answers before the command runs, and one that fails says so instead of leaving the
// command to fail on a display nobody serves.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const xSession = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'x-session');

let temp;
before(() => {
  temp = fs.mkdtempSync(path.join(os.tmpdir(), 'zarn-x-session-test-'));
});
after(() => fs.rmSync(temp, { recursive: true, force: true }));

// Runs x-session with `args`, its temporary files in a folder of the test's own; answers its
// status and output, and what it left in that folder.
function run(args, env = {}) {
  const tmpdir = fs.mkdtempSync(path.join(temp, 'run-'));
  return new Promise((resolve) => {
    const child = spawn(xSession, args, { env: { ...process.env, TMPDIR: tmpdir, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('close', (status) => resolve({ status, stdout, stderr, left: fs.readdirSync(tmpdir) }));
  });
}

describe('x-session', () => {
  it('runs the command on a server that answers and passes its status on', async () => {
    const result = await run(['sh', '-c', 'xprop -root >/dev/null && echo "$DISPLAY"; exit 3']);
    assert.equal(result.status, 3, result.stderr);
    assert.match(result.stdout, /^:\d+\n$/);
    assert.deepEqual(result.left, []);
  });

  it('gives servers started at the same moment a display each', async () => {
    // Each command holds its server until all have one, so no two could share a number unseen.
    const results = await Promise.all(Array.from({ length: 4 }, () => run(['sh', '-c', 'xprop -root >/dev/null && echo "$DISPLAY" && sleep 2'])));
    for (const result of results) assert.equal(result.status, 0, result.stderr);
    const displays = results.map((result) => result.stdout.trim());
    assert.equal(new Set(displays).size, displays.length, displays.join(' '));
  });

  it('starts the window manager and a session bus of the command\'s own when asked', async () => {
    const outerBus = 'unix:path=/nonexistent/outer-bus';
    const result = await run(
      ['--window-manager', '--session-bus', 'sh', '-c', 'xprop -root _NET_SUPPORTING_WM_CHECK && echo "bus=$DBUS_SESSION_BUS_ADDRESS"'],
      { DBUS_SESSION_BUS_ADDRESS: outerBus },
    );
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.stdout, /window id/);
    const bus = result.stdout.match(/^bus=(.+)$/m)?.[1];
    assert.ok(bus && bus !== outerBus, result.stdout);
  });

  it('says so when the server never comes up, and never runs the command', async () => {
    const fakes = fs.mkdtempSync(path.join(temp, 'bin-'));
    fs.writeFileSync(path.join(fakes, 'Xvfb'), '#!/bin/sh\necho "Fatal server error: no screens found"\nexit 1\n', { mode: 0o755 });
    const marker = path.join(temp, 'ran');
    const result = await run(['touch', marker], { PATH: `${fakes}:${process.env.PATH}` });
    assert.equal(result.status, 125);
    assert.match(result.stderr, /x-session: the X server \(Xvfb\) ended before it had a display; its log:\nFatal server error: no screens found/);
    assert.equal(fs.existsSync(marker), false);
    assert.deepEqual(result.left, []);
  });

  it('says so when the server ends while the command runs', async () => {
    // The command ends the server it was given (x-session's own child), as a crash would.
    const result = await run(['sh', '-c', 'kill "$(pgrep -P "$PPID" -x Xvfb)"; sleep 1; xprop -root >/dev/null 2>&1; echo "answered=$?"']);
    assert.match(result.stdout, /answered=1/);
    assert.match(result.stderr, /x-session: the X server on :\d+ ended while the command ran; its log:/);
    assert.deepEqual(result.left, []);
  });
});
