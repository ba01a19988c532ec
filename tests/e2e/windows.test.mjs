// The tray and the small windows of the real program under Xvfb, with a window manager
// (openbox) and a StatusNotifier tray host on the program's session bus.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { findWindows, invoke, listen, programPath, repoRoot, Session, waitFor, waitForEvent, waitForWindows } from './harness.mjs';

const execFileAsync = promisify(execFile);
const MAIN_URL = 'zarn://localhost/index.html';
const TRAY_HOST = path.join(repoRoot, 'tests', 'e2e', 'windows', 'sni_host.py');
const SMALL_WINDOWS = {
  'Recording Overlay': { width: 340, height: 110 },
  'Escape Cancel Notification': { width: 320, height: 56 },
  'Permission Restart Notification': { width: 360, height: 132 },
  'Transcription Notification': { width: 450, height: 120 },
};

async function x11(session, tool, args) {
  const { stdout } = await execFileAsync(tool, args, { env: session.baseEnv() });
  return stdout;
}

// Geometry, map state and window-manager state of one X11 window.
async function describeWindow(session, id) {
  const info = await x11(session, 'xwininfo', ['-id', id]);
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const states = await x11(session, 'xprop', ['-id', id, '_NET_WM_STATE']);
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    viewable: info.includes('IsViewable'),
    states: states.includes('=') ? states.split('=')[1].split(',').map((s) => s.trim()) : [],
  };
}

// The small window with that title (the toolkit may keep other windows with the same name).
async function smallWindow(session, title) {
  const { width, height } = SMALL_WINDOWS[title];
  for (const id of await findWindows(session, title, { all: true })) {
    const window = await describeWindow(session, id);
    if (window.width === width && window.height === height) return { id, ...window };
  }
  return null;
}

async function activeWindow(session) {
  const root = await x11(session, 'xprop', ['-root', '_NET_ACTIVE_WINDOW']);
  return Number.parseInt(root.split('#')[1], 16);
}

describe('tray and small windows', { timeout: 240000 }, () => {
  let session;
  let app;
  let main;
  let overlay;
  let trayDir;
  let tray;

  const trayHost = async (command, ...rest) => {
    const bus = fs.readFileSync(path.join(trayDir, 'bus'), 'utf8').trim();
    const { stdout } = await execFileAsync('/usr/bin/python3', [TRAY_HOST, command, tray.bus, tray.path, ...rest], {
      env: { ...session.baseEnv(), DBUS_SESSION_BUS_ADDRESS: bus },
    });
    return stdout.trim() ? JSON.parse(stdout) : null;
  };

  before(async () => {
    session = await new Session('windows').start();
    const openbox = spawn('openbox', ['--sm-disable'], { env: session.baseEnv(), stdio: 'ignore', detached: true });
    session.children.push(openbox);
    await waitFor('the window manager', async () =>
      (await x11(session, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'));

    trayDir = path.join(session.root, 'tray');
    fs.mkdirSync(trayDir);
    const program = programPath();
    process.env.ZARN_PROGRAM = path.join(repoRoot, 'tests', 'e2e', 'windows', 'with_tray_host.sh');
    app = await session.launch({ env: { ZARN_E2E_REAL_PROGRAM: program, ZARN_E2E_TRAY_DIR: trayDir } });
    process.env.ZARN_PROGRAM = program;
    await app.connect();
    main = await app.page((url) => url === MAIN_URL);
    overlay = await app.page((url) => url.endsWith('#recording-overlay'));
    tray = await waitFor('the tray icon to register', () => {
      const lines = fs.readFileSync(path.join(trayDir, 'items'), 'utf8').split('\n').filter(Boolean);
      return lines.map((line) => JSON.parse(line)).find((item) => item.bus);
    });
  });

  after(async () => {
    await session?.stop();
  });

  it('creates the four small windows hidden at start-up', async () => {
    for (const title of Object.keys(SMALL_WINDOWS)) {
      const window = await waitFor(`the window ${title}`, () => smallWindow(session, title));
      assert.equal(window.viewable, false, `${title} is hidden`);
    }
  });

  it('shows the tray with its menu and the idle tooltip', async () => {
    assert.deepEqual(await trayHost('menu'), ['Open ZARN Voice', 'Quit']);
    assert.equal((await trayHost('tooltip')).title, 'ZARN Voice is idle');
  });

  it('shows the overlay at the bottom centre, on top, without taking the focus', async () => {
    const [mainId] = await waitForWindows(session, 'ZARN Voice');
    await waitFor('the main window to have the focus', async () => (await activeWindow(session)) === Number(mainId));
    await listen(overlay, 'recording-overlay-mode');
    await overlay.evaluate(() => {
      window.__e2eModes = [];
      window.addEventListener('zarn-recording-overlay-mode', (event) => window.__e2eModes.push(event.detail.mode));
    });

    assert.deepEqual(await invoke(main, 'set_recording_overlay_visible', { visible: true, mode: 'recording' }), {
      ok: true,
      value: null,
    });
    const shown = await waitFor('the overlay to show', async () => {
      const window = await smallWindow(session, 'Recording Overlay');
      return window?.viewable ? window : null;
    });
    // A 1920 x 1080 screen at scale 1: centred, its bottom edge 28 pixels above the screen's.
    assert.equal(shown.x, 790);
    assert.equal(shown.y, 942);
    assert.ok(shown.states.includes('_NET_WM_STATE_ABOVE'), shown.states.join());
    assert.ok(shown.states.includes('_NET_WM_STATE_SKIP_TASKBAR'), shown.states.join());
    assert.equal(await activeWindow(session), Number(mainId));

    assert.equal(await overlay.evaluate(() => window.__ZARN_RECORDING_OVERLAY_MODE), 'recording');
    assert.deepEqual(await waitFor('the DOM event', () => overlay.evaluate(() => window.__e2eModes.length && window.__e2eModes)), [
      'recording',
    ]);
    const events = await waitForEvent(overlay, 'recording-overlay-mode');
    assert.deepEqual(events[0].payload, { mode: 'recording' });
  });

  it('hands a mode with quotes and a closing script tag to the page unchanged', async () => {
    const mode = 'say "hi" </script>\u2028\\';
    assert.equal((await invoke(main, 'set_recording_overlay_mode', { mode })).ok, true);
    await waitFor('the new mode', async () => (await overlay.evaluate(() => window.__ZARN_RECORDING_OVERLAY_MODE)) === mode);
  });

  it('hides the overlay again', async () => {
    assert.deepEqual(await invoke(main, 'set_recording_overlay_visible', { visible: false }), { ok: true, value: null });
    await waitFor('the overlay to hide', async () => !(await smallWindow(session, 'Recording Overlay')).viewable);
  });

  it('shows the permission notification at the bottom centre without taking the focus', async () => {
    const focused = await activeWindow(session);
    assert.equal((await invoke(main, 'show_permission_restart_notification', { permission: 'accessibility' })).ok, true);
    const shown = await waitFor('the notification to show', async () => {
      const window = await smallWindow(session, 'Permission Restart Notification');
      return window?.viewable ? window : null;
    });
    assert.equal(shown.x, 780);
    assert.equal(shown.y, 920);
    assert.equal(await activeWindow(session), focused);
    assert.equal((await invoke(main, 'hide_permission_restart_notification', {})).ok, true);
    await waitFor('the notification to hide', async () => !(await smallWindow(session, 'Permission Restart Notification')).viewable);
  });

  it('shows the tray status in the tooltip', async () => {
    assert.deepEqual(await invoke(main, 'set_tray_status', { status: 'recording' }), { ok: true, value: null });
    await waitFor('the recording tooltip', async () => (await trayHost('tooltip')).title === 'ZARN Voice is recording');
    assert.equal((await invoke(main, 'set_tray_status', { status: 'Recording' })).ok, false);
    assert.equal((await trayHost('tooltip')).title, 'ZARN Voice is recording');
  });

  it('ends the program with 0 from the tray menu', async () => {
    await trayHost('click', 'Quit');
    assert.equal(await app.waitForExit(), 0);
  });
});
