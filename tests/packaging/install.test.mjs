// The Linux install as a user gets it: `cmake --install` into a scratch root (DESTDIR), the
// files it lays down, its desktop entry as desktop-file-validate sees it, and the installed
// program started from the entry's Exec line under Xvfb, with our own icon on its main window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { findWindows, invoke, Session, waitFor } from '../e2e/harness.mjs';
import { decodeRgbaPng } from './png.mjs';

const execFileAsync = promisify(execFile);
const MAIN_URL = 'zarn://localhost/index.html';
const ICON_NAME = 'com.zarn.voice';
const buildDir = process.env.ZARN_BUILD_DIR;
const prefix = process.env.ZARN_INSTALL_PREFIX;

function entryFields(text) {
  const fields = new Map();
  for (const line of text.split('\n')) {
    const equals = line.indexOf('=');
    if (equals > 0) fields.set(line.slice(0, equals), line.slice(equals + 1));
  }
  return fields;
}

// The window's _NET_WM_ICON as [width, height, ARGB...] cardinals.
async function windowIconCardinals(session, windowId) {
  const { stdout } = await execFileAsync('xprop', ['-id', windowId, '-notype', '-f', '_NET_WM_ICON', '32c', '=$0+\n', '_NET_WM_ICON'], {
    env: session.baseEnv(),
  });
  const values = stdout.slice(stdout.indexOf('=') + 1).split(',').map((value) => Number(value.trim()));
  if (values.some((value) => !Number.isInteger(value))) throw new Error(`no icon on window ${windowId}: ${stdout}`);
  return values;
}

describe('packaging', { timeout: 240000 }, () => {
  let root;
  let installed;
  let session;
  let main;

  before(async () => {
    assert.ok(buildDir && prefix, 'ZARN_BUILD_DIR and ZARN_INSTALL_PREFIX come from CTest');
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'zarn-install-'));
    await execFileAsync('cmake', ['--install', buildDir], { env: { ...process.env, DESTDIR: root } });
    installed = (relative) => path.join(root, prefix, relative);
  });

  after(async () => {
    await session?.stop();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  it('installs the program, the desktop entry and the icons at their sizes', () => {
    const program = installed('bin/zarn-voice');
    assert.ok(fs.statSync(program).mode & 0o111, 'the program is executable');
    assert.ok(fs.existsSync(installed(`share/applications/${ICON_NAME}.desktop`)));
    for (const [folder, pixels] of [['32x32', 32], ['128x128', 128], ['256x256', 256]]) {
      const icon = decodeRgbaPng(fs.readFileSync(installed(`share/icons/hicolor/${folder}/apps/${ICON_NAME}.png`)));
      assert.deepEqual([icon.width, icon.height], [pixels, pixels], folder);
      // The mark on its rounded square: transparent corners, an opaque black edge, a white sign.
      const at = (x, y) => Array.from(icon.rgba.subarray((Math.floor(y * pixels) * pixels + Math.floor(x * pixels)) * 4).subarray(0, 4));
      assert.equal(at(0, 0)[3], 0, `${folder}: corner`);
      assert.deepEqual(at(2 / 32, 0.5), [0, 0, 0, 255], `${folder}: edge`);
      assert.deepEqual(at(16 / 32, 10 / 32), [255, 255, 255, 255], `${folder}: sign`);
    }
  });

  it('writes a valid desktop entry that names the installed program', async () => {
    const file = installed(`share/applications/${ICON_NAME}.desktop`);
    const fields = entryFields(fs.readFileSync(file, 'utf8'));
    assert.equal(fields.get('Type'), 'Application');
    assert.equal(fields.get('Name'), 'ZARN Voice');
    assert.equal(fields.get('Comment'), 'ZARN Voice \u2014 Cross-platform voice-to-text');
    assert.equal(fields.get('Icon'), ICON_NAME);
    assert.equal(fields.get('Exec'), path.join(prefix, 'bin/zarn-voice'));
    assert.equal(fields.has('Categories'), false);
    assert.equal(fields.has('MimeType'), false);
    const { stdout, stderr } = await execFileAsync('desktop-file-validate', [file]);
    assert.equal(stdout + stderr, '', 'desktop-file-validate has nothing to say');
  });

  it("starts the installed program from the entry's Exec line and shows the main page", async () => {
    const exec = entryFields(fs.readFileSync(installed(`share/applications/${ICON_NAME}.desktop`), 'utf8')).get('Exec');
    process.env.ZARN_PROGRAM = path.join(root, exec);
    session = await new Session('packaging').start();
    const app = await session.launch();
    await app.connect();
    main = await app.page(MAIN_URL);
    await waitFor('the main page to render', () =>
      main.evaluate(() => document.readyState === 'complete' && document.body.innerText.trim().length > 0),
    );
    await main.screenshot({ path: path.join(session.outputDir, 'installed-main-page.png') });
    assert.equal(app.isRunning(), true);
  });

  it("gives the main window our 32x32 icon as _NET_WM_ICON", async () => {
    assert.ok(session, 'the program runs');
    const [windowId] = await waitFor('the main window', () => findWindows(session, 'ZARN Voice'));
    const cardinals = await windowIconCardinals(session, windowId);
    const icon = decodeRgbaPng(fs.readFileSync(installed(`share/icons/hicolor/32x32/apps/${ICON_NAME}.png`)));
    assert.deepEqual(cardinals.slice(0, 2), [32, 32]);
    assert.equal(cardinals.length, 2 + 32 * 32, 'one picture, 32 x 32');
    const expected = [];
    for (let i = 0; i < icon.rgba.length; i += 4) {
      const [red, green, blue, alpha] = icon.rgba.subarray(i, i + 4);
      expected.push(((alpha << 24) | (red << 16) | (green << 8) | blue) >>> 0);
    }
    assert.deepEqual(cardinals.slice(2), expected);
  });

  it('points the autostart entry at the installed program', async () => {
    assert.ok(main, 'the main page is open');
    const entry = path.join(session.env.XDG_CONFIG_HOME, 'autostart', `${ICON_NAME}.desktop`);
    assert.deepEqual(await invoke(main, 'set_auto_start_enabled', { enabled: true }), { ok: true, value: null });
    assert.ok(fs.readFileSync(entry, 'utf8').includes(`Exec="${installed('bin/zarn-voice')}"\n`));
  });
});
