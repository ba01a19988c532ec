// The self-update end to end: the program built against a local feed (its build-time update
// settings point at 127.0.0.1 and a key pair made for the tests) runs from a scratch folder;
// the update screen, mounted in its main page, downloads a signed stand-in build, verifies it,
// replaces the program file with it and restarts into it. A tampered download is refused and
// leaves the program file as it was.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { startUpdateFeedDouble } from '../doubles/update-feed-double.mjs';
import { freePort, repoRoot, Session, sleep, waitFor } from './harness.mjs';

const UPDATE_VERSION = '1.9.0';
const CHECK_PATH = '/api/v1/updates/check/linux/x86_64/1.3.3';
const POLICY = {
  decision: 'block',
  title: 'This version is no longer supported',
  message: 'Update ZARN Voice to keep dictating.',
  minimumSupportedVersion: '1.4.0',
  latestVersion: UPDATE_VERSION,
  releaseNotes: '- Signed self-updates\n- Faster start',
};

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}

// The web UI's development server: the page loads the update screen's modules from it.
async function startDevServer() {
  const ui = path.join(repoRoot, 'ui');
  const { createServer } = await import(pathToFileURL(path.join(ui, 'node_modules/vite/dist/node/index.js')).href);
  const port = await freePort();
  const server = await createServer({
    root: ui,
    configFile: path.join(ui, 'vite.config.ts'),
    logLevel: 'warn',
    server: { host: '127.0.0.1', port, strictPort: true, hmr: false },
  });
  await server.listen();
  return { server, url: `http://127.0.0.1:${port}` };
}

// A stand-in for a newer build: it records that it was started. Padded so that its download
// takes a moment and the progress can be seen.
function writeStandIn(file) {
  const padding = '# padding of the stand-in build\n'.repeat(8192);
  fs.writeFileSync(file, `#!/bin/sh\necho "started" >> "$ZARN_STANDIN_MARKER"\n${padding}`);
  fs.chmodSync(file, 0o755);
}

function sign(file) {
  execFileSync(requiredEnv('MINISIGN'), ['-S', '-s', requiredEnv('ZARN_UPDATE_SIGNING_KEY'), '-m', file,
    '-x', `${file}.minisig`, '-t', `zarn-voice ${UPDATE_VERSION}`], { input: '' });
  return fs.readFileSync(`${file}.minisig`, 'utf8');
}

async function mountScreen(page) {
  await waitFor('the command bridge', () => page.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
  await page.evaluate(async (policy) => {
    const harness = await import('/src/updates/e2e/pageHarness.tsx');
    window.__updateScreen = harness.mountUpdateScreen(policy, '1.3.3');
  }, POLICY);
}

const gateState = (page) => page.evaluate(() => window.__updateScreen.current());
// The harness's own screen: the main window shows its update screen too once a blocking
// policy is cached, and that one belongs to the window's gate, not to the harness's.
const statusLine = (page) => page.evaluate(() => document.querySelector('#update-harness .up-status')?.textContent ?? null);
const headingText = (page) => page.evaluate(() => document.querySelector('#update-harness .up-heading')?.textContent ?? null);

// A clean exit, as the tray's Quit gives: the page's storage is written out.
async function quit(app, page) {
  page.evaluate(() => window.__ZARN_IPC__.invoke('plugin:process|exit', { code: 0 })).catch(() => {});
  assert.equal(await app.waitForExit(), 0);
}

async function clickButton(page, label) {
  const clicked = await page.evaluate((text) => {
    const button = [...document.querySelectorAll('#update-harness .up-action')].find((b) => b.textContent === text && !b.disabled);
    // Clicked after this answer: "Restart now" ends the page before it could answer.
    if (button) setTimeout(() => button.click(), 0);
    return Boolean(button);
  }, label);
  assert.ok(clicked, `no enabled "${label}" button`);
}

describe('self-update', { timeout: 240000 }, () => {
  let session;
  let feed;
  let dev;
  let program;
  let marker;
  let originalProgram;
  let standInFile;
  let standInSignature;

  before(async () => {
    session = await new Session('updates').start();
    feed = await startUpdateFeedDouble({ port: Number(requiredEnv('ZARN_UPDATE_FEED_PORT')) });
    dev = await startDevServer();
    const scratch = path.join(session.root, 'install');
    fs.mkdirSync(scratch);
    program = path.join(scratch, 'zarn-voice');
    fs.copyFileSync(requiredEnv('ZARN_UPDATES_PROGRAM'), program);
    fs.chmodSync(program, 0o755);
    originalProgram = fs.readFileSync(program);
    marker = path.join(session.root, 'stand-in-started');
    standInFile = path.join(session.root, 'stand-in');
    writeStandIn(standInFile);
    standInSignature = sign(standInFile);
    // The program under test is the copy in the scratch folder.
    process.env.ZARN_PROGRAM = program;
  });

  after(async () => {
    await session?.stop();
    await dev?.server.close();
    await feed?.stop();
  });

  async function launch(name) {
    const app = await session.launch({ name, env: { ZARN_DEV_URL: dev.url, ZARN_STANDIN_MARKER: marker } });
    await app.connect();
    const page = await app.page(`${dev.url}/index.html`);
    await mountScreen(page);
    await waitFor('the blocking policy', async () => (await gateState(page)).state !== 'allowed');
    return { app, page };
  }

  function offer(bytes, options = {}) {
    feed.reset();
    feed.respond('GET', `/primary${CHECK_PATH}`, { status: 500, body: 'primary is down' });
    const release = feed.publishRelease({
      version: UPDATE_VERSION, notes: 'Signed self-updates', bytes, signature: standInSignature, ...options,
    });
    feed.respond('GET', `/fallback${CHECK_PATH}`, { body: release });
  }

  it('refuses a tampered download, keeps the program file and remembers the failure', async () => {
    const tampered = Buffer.from(fs.readFileSync(standInFile));
    tampered[tampered.length - 5] ^= 0x01;
    offer(tampered);
    const { app, page } = await launch('tampered');
    assert.equal((await gateState(page)).state, 'blocked');
    await page.screenshot({ path: path.join(session.outputDir, 'update-blocked.png') });

    await clickButton(page, 'Update now');
    await waitFor('the refusal', async () => (await statusLine(page))?.includes('does not match'), { timeoutMs: 30000 });
    const state = await gateState(page);
    assert.equal(state.state, 'blocked');
    assert.equal(state.error, 'The update signature does not match the downloaded file');
    assert.deepEqual(fs.readFileSync(program), originalProgram, 'the program file changed');
    assert.deepEqual(fs.readdirSync(path.dirname(program)), ['zarn-voice'], 'a temporary file was left behind');
    const attempt = JSON.parse(await page.evaluate(() => localStorage.getItem('zarn.voice.updaterAttempt')));
    assert.equal(attempt.phase, 'error');
    assert.equal(attempt.version, UPDATE_VERSION);
    assert.equal(attempt.message, 'The update signature does not match the downloaded file');
    assert.deepEqual(feed.requests.map((r) => r.path).slice(0, 2), [`/primary${CHECK_PATH}`, `/fallback${CHECK_PATH}`]);

    // The next start shows the remembered failure.
    await quit(app, page);
    const next = await launch('after-failure');
    await waitFor('the remembered failure', async () =>
      (await statusLine(next.page)) === 'Last update attempt failed: The update signature does not match the downloaded file');
    await next.page.screenshot({ path: path.join(session.outputDir, 'update-last-attempt-failed.png') });
    await quit(next.app, next.page);
  });

  it('downloads with progress, verifies, replaces the program file and restarts into it', async () => {
    const standIn = fs.readFileSync(standInFile);
    offer(standIn, { chunk: { bytes: 16384, delayMs: 150 } });
    const { app, page } = await launch('update');

    await clickButton(page, 'Update now');
    await waitFor('download progress', async () => {
      const state = await gateState(page);
      return state.state === 'updating' && state.progress?.downloaded > 0;
    });
    await sleep(300);
    await page.screenshot({ path: path.join(session.outputDir, 'update-downloading.png') });

    await waitFor('ready to restart', async () => (await gateState(page)).state === 'ready_to_restart', { timeoutMs: 60000 });
    assert.equal(await headingText(page), 'Restart to finish updating');
    await page.screenshot({ path: path.join(session.outputDir, 'update-ready-to-restart.png') });

    const snapshots = await page.evaluate(() => window.__updateScreen.snapshots);
    const progress = snapshots.map((s) => s.progress).filter(Boolean);
    // Before "Started" nothing is known; from then on the total is the announced length.
    const started = progress.findIndex((p) => p.total !== null);
    assert.ok(started > 0, 'no progress before Started');
    assert.ok(progress.slice(0, started).every((p) => p.downloaded === 0 && p.total === null));
    assert.ok(progress.slice(started).every((p) => p.total === standIn.length), 'Started did not announce the length');
    assert.ok(progress.some((p) => p.downloaded > 0 && p.downloaded < standIn.length), 'no partial progress was seen');
    assert.equal(Math.max(...progress.map((p) => p.downloaded)), standIn.length);
    assert.equal((await gateState(page)).progress, null, 'Finished did not clear the progress');
    assert.deepEqual(fs.readFileSync(program), standIn);
    assert.equal(fs.statSync(program).mode & 0o777, 0o755);
    const attempt = JSON.parse(await page.evaluate(() => localStorage.getItem('zarn.voice.updaterAttempt')));
    assert.equal(attempt.phase, 'installed');

    await clickButton(page, 'Restart now');
    assert.equal(await app.waitForExit(), 0);
    await waitFor('the installed build to start', () => fs.existsSync(marker) && fs.readFileSync(marker, 'utf8').includes('started'));
  });
});
