// The self-update end to end, through the main page the program ships: the program built
// against a local update feed (its build-time update settings point at 127.0.0.1 and a key
// pair made for the tests) runs from a scratch folder, and the account double's version policy
// blocks its version, so the main window shows the update screen. A download trickled by the
// feed is given up at its bounds, and a tampered one is refused; both leave the program file as
// it was; the next start remembers the failure; from there a signed stand-in build is
// downloaded, verified, put in place of the program file and started by "Restart now". Apart from the policy, an account request answered 426 with the
// update-required payload brings the same screen.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startAccountDouble } from '../doubles/account-double.mjs';
import { startUpdateFeedDouble } from '../doubles/update-feed-double.mjs';
import { accountUrl, MAIN_URL, skip } from './dictationRoad.mjs';
import { invoke, Session, sleep, waitFor } from './harness.mjs';

const UPDATE_VERSION = '1.9.0';
const CHECK_PATH = '/api/v1/updates/check/linux/x86_64/1.3.3';
const REFUSAL = 'The update signature does not match the downloaded file';
// The screen shows a failed attempt this way, in the run that made it and in later ones.
const FAILURE_LINE = `Last update attempt failed: ${REFUSAL}`;
const BLOCKING_POLICY = {
  decision: 'block',
  title: 'This version is no longer supported',
  message: 'Update ZARN Voice to keep dictating.',
  minimumSupportedVersion: '1.4.0',
  recommendedVersion: UPDATE_VERSION,
  latestVersion: UPDATE_VERSION,
  releaseNotes: '- Signed self-updates\n- Faster start',
  reasonCode: 'unsupported_version',
  manualDownloadUrl: null,
  autoUpdateAvailable: true,
  cacheTtlSeconds: 300,
};
const UPDATE_REQUIRED = {
  code: 'desktop_update_required',
  minimumSupportedVersion: '1.5.0',
  latestVersion: UPDATE_VERSION,
  title: 'Update required to continue',
  message: 'This version can no longer reach your account.',
};

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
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
    '-x', `${file}.minisig`, '-t', `version:${UPDATE_VERSION}\tfile:zarn-voice`], { input: '' });
  return fs.readFileSync(`${file}.minisig`, 'utf8');
}

const screenText = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted)?.textContent ?? null, selector);
const statusLine = (page) => screenText(page, '.up-card .up-status');
const headingText = (page) => screenText(page, '.up-card .up-heading');

async function clickButton(page, label) {
  const clicked = await page.evaluate((text) => {
    const button = [...document.querySelectorAll('.up-card .up-action')].find((b) => b.textContent === text && !b.disabled);
    // Clicked after this answer: "Restart now" ends the page before it could answer.
    if (button) setTimeout(() => button.click(), 0);
    return Boolean(button);
  }, label);
  assert.ok(clicked, `no enabled "${label}" button`);
}

// Every value the screen's progress bar takes, recorded in the page as it changes.
async function recordProgress(page) {
  await page.evaluate(() => {
    window.__progressSeen = [];
    const note = () => {
      const value = document.querySelector('.up-card [role="progressbar"]')?.getAttribute('aria-valuenow');
      if (value !== undefined && value !== null && value !== window.__progressSeen.at(-1)) window.__progressSeen.push(value);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-valuenow'] });
  });
  return () => page.evaluate(() => window.__progressSeen.map(Number));
}

const storedAttempt = async (page) => JSON.parse(await page.evaluate(() => localStorage.getItem('zarn.voice.updaterAttempt')));

// A clean exit, as the tray's Quit gives: the page's storage is written out.
async function quit(app, page) {
  page.evaluate(() => window.__ZARN_IPC__.invoke('plugin:process|exit', { code: 0 })).catch(() => {});
  assert.equal(await app.waitForExit(), 0);
}

describe('self-update', { timeout: 240000, skip }, () => {
  let session;
  let account;
  let feed;
  let program;
  let marker;
  let originalProgram;
  let standInFile;
  let standInSignature;

  before(async () => {
    account = await startAccountDouble({ port: Number(new URL(accountUrl).port) });
    account.respond('GET', '/api/v1/desktop/version-policy', { status: 200, body: BLOCKING_POLICY });
    feed = await startUpdateFeedDouble({ port: Number(requiredEnv('ZARN_UPDATE_FEED_PORT')) });
    session = await new Session('updates').start();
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
  });

  after(async () => {
    await session?.stop();
    await feed?.stop();
    await account?.stop();
  });

  const screenshot = (page, name, of = session) => page.screenshot({ path: path.join(of.outputDir, `${name}.png`) });

  // The program from the scratch folder, on its main page, showing the update screen.
  async function launch(name) {
    const app = await session.launch({ name, program, env: { ZARN_STANDIN_MARKER: marker } });
    await app.connect();
    const page = await app.page(MAIN_URL);
    await waitFor('the update screen', async () => (await headingText(page)) !== null);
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

  it('blocks the version, gives up a trickling download, refuses a tampered one and keeps the program file', async () => {
    // Two bytes a second: judged against the least average pace after 2 seconds in this build.
    offer(fs.readFileSync(standInFile), { chunk: { bytes: 1, delayMs: 500 } });
    const { app, page } = await launch('tampered');
    assert.equal(await headingText(page), BLOCKING_POLICY.title);
    const policyRequest = account.requests.find((request) => request.pathname === '/api/v1/desktop/version-policy');
    assert.equal(policyRequest?.headers['client-info'], 'desktop/linux-x86_64/1.3.3');
    await sleep(300);
    await screenshot(page, 'update-blocked');

    await clickButton(page, 'Update now');
    await waitFor('the trickle given up', async () => (await statusLine(page))?.startsWith(
      'Last update attempt failed: The update download was stopped as too slow: '), { timeoutMs: 30000 });
    assert.match(await statusLine(page), /fewer than the 4096 bytes a second it must average$/);
    await screenshot(page, 'update-too-slow');
    assert.deepEqual(fs.readFileSync(program), originalProgram, 'the program file changed');
    assert.deepEqual(fs.readdirSync(path.dirname(program)), ['zarn-voice'], 'a temporary file was left behind');

    // The next attempt runs (the one given up holds nothing), and its tampered build is refused.
    const tampered = Buffer.from(fs.readFileSync(standInFile));
    tampered[tampered.length - 5] ^= 0x01;
    offer(tampered);
    await clickButton(page, 'Update now');
    await waitFor('the refusal', async () => (await statusLine(page)) === FAILURE_LINE, { timeoutMs: 30000 });
    assert.equal(await headingText(page), BLOCKING_POLICY.title, 'still blocked');
    await screenshot(page, 'update-failed');
    assert.deepEqual(fs.readFileSync(program), originalProgram, 'the program file changed');
    assert.deepEqual(fs.readdirSync(path.dirname(program)), ['zarn-voice'], 'a temporary file was left behind');
    const attempt = await storedAttempt(page);
    assert.deepEqual([attempt.phase, attempt.version, attempt.message], ['error', UPDATE_VERSION, REFUSAL]);
    // The first endpoint failed, so the second was asked.
    assert.deepEqual(feed.requests.map((r) => r.path).slice(0, 2), [`/primary${CHECK_PATH}`, `/fallback${CHECK_PATH}`]);
    await quit(app, page);
  });

  it('remembers the failure at the next start, then downloads with progress, installs and restarts into the new build', async () => {
    const { app, page } = await launch('update');
    await waitFor('the remembered failure', async () => (await statusLine(page)) === FAILURE_LINE);
    await screenshot(page, 'update-last-attempt-failed');

    const standIn = fs.readFileSync(standInFile);
    offer(standIn, { chunk: { bytes: 16384, delayMs: 150 } });
    const progressSeen = await recordProgress(page);
    await clickButton(page, 'Update now');
    await waitFor('download progress', async () => (await progressSeen()).some((percent) => percent > 0));
    assert.equal(await statusLine(page), 'Downloading update...');
    await sleep(300);
    await screenshot(page, 'update-downloading');

    await waitFor('ready to restart', async () => (await headingText(page)) === 'Restart to finish updating', { timeoutMs: 60000 });
    await sleep(300);
    await screenshot(page, 'update-ready-to-restart');
    // "Started" announced the length (without it the bar stays at 0) and several "Progress"
    // events moved it forward; "Finished" cleared the progress, which empties the bar while
    // the download is verified and installed, and the ready screen has no bar.
    const percents = await progressSeen();
    assert.ok(percents.filter((percent) => percent > 0 && percent < 100).length >= 2, `too little progress seen: ${percents}`);
    const downloading = percents.at(-1) === 0 ? percents.slice(0, -1) : percents;
    assert.deepEqual(downloading, [...downloading].sort((a, b) => a - b), `the progress went backwards: ${percents}`);
    assert.equal(await page.$('.up-card [role="progressbar"]'), null, 'the progress bar stayed');
    assert.deepEqual(fs.readFileSync(program), standIn);
    assert.equal(fs.statSync(program).mode & 0o777, 0o755);
    assert.deepEqual(fs.readdirSync(path.dirname(program)), ['zarn-voice']);
    assert.equal((await storedAttempt(page)).phase, 'installed');

    await clickButton(page, 'Restart now');
    assert.equal(await app.waitForExit(), 0);
    await waitFor('the installed build to start', () => fs.existsSync(marker) && fs.readFileSync(marker, 'utf8').includes('started'));
  });

  it('shows the update screen when an account request is answered 426 with the update-required payload', async () => {
    // A data folder of its own, where the version's policy allows it and a session is stored.
    account.reset();
    const signedIn = await new Session('updates-426').start();
    try {
      const launchSignedIn = async (name) => {
        const app = await signedIn.launch({ name, program: requiredEnv('ZARN_UPDATES_PROGRAM') });
        await app.connect();
        return { app, page: await app.page(MAIN_URL) };
      };
      const first = await launchSignedIn('store-session');
      const store = async (file, key, value) => {
        const rid = await invoke(first.page, 'plugin:store|load', { path: file });
        assert.equal((await invoke(first.page, 'plugin:store|set', { rid: rid.value, key, value })).ok, true);
        assert.equal((await invoke(first.page, 'plugin:store|save', { rid: rid.value })).ok, true);
      };
      await store('onboarding-store.json', 'permissions-onboarding-completed', true);
      await store('onboarding-wizard-store.json', 'wizard-onboarding-completed', true);
      const email = 'ada@example.test';
      await store('auth-store.json', 'auth-session', { user: { id: 1, email }, token: { type: 'bearer', value: account.issueToken(email) } });
      await quit(first.app, first.page);

      // The stored session is checked at start, and the service refuses this version.
      account.respond('GET', '/api/v1/auth/me', { status: 426, body: UPDATE_REQUIRED });
      const { app, page } = await launchSignedIn('update-required');
      await waitFor('the update screen', async () => (await headingText(page)) === UPDATE_REQUIRED.title);
      assert.ok(account.requests.some((request) => request.pathname === '/api/v1/auth/me'));
      assert.equal(await screenText(page, '.up-card .up-lead'), UPDATE_REQUIRED.message);
      assert.match(await screenText(page, '.up-card .up-versions'), /v1\.5\.0/);
      await sleep(300);
      await screenshot(page, 'update-required-426', signedIn);
      await quit(app, page);
    } finally {
      await signedIn.stop();
    }
  });
});
