// Sign-in and session against the account-service double: the real program, built with its
// web UI pointed at the double (ZARN_UI_API_BASE_URL), typed into through its own fields.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { invoke, Session, waitFor } from './harness.mjs';
import { signInThroughCard } from './pageNav.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';

const MAIN_URL = 'zarn://localhost/index.html';
const CLIENT_INFO = 'desktop/linux-x86_64/1.3.3';
const EMAIL = 'ada@example.test';
const OTHER_EMAIL = 'grace@example.test';
const HISTORY_DB = 'sqlite:zarn-history.db';
const accountUrl = process.env.ZARN_UI_API_BASE_URL ?? '';
const skip = /^http:\/\/127\.0\.0\.1:\d+$/.test(accountUrl)
  ? false
  : 'the program was not built against a local account service (configure with -DZARN_UI_API_BASE_URL=http://127.0.0.1:13388)';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('account', { timeout: 240000, skip }, () => {
  let session;
  let double;
  let app;
  let main;
  const port = Number(new URL(accountUrl || 'http://127.0.0.1:1').port);

  async function launch() {
    app = await session.launch({ name: `app-${session.children.length + 1}` });
    await app.connect();
    main = await app.page(MAIN_URL);
    return main;
  }

  async function quit() {
    await app.browser.disconnect();
    process.kill(-app.pid, 'SIGTERM');
    await app.waitForExit();
  }

  const text = () => main.evaluate(() => document.body.innerText);
  const waitForText = (what, needle, timeoutMs = 20000) => waitFor(what, async () => (await text()).includes(needle), { timeoutMs });
  const signedIn = () => main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 20000 });
  const signedOutCard = () => main.waitForSelector('input[type="email"]', { timeout: 20000 });
  const storedSession = async () => {
    const rid = await invoke(main, 'plugin:store|load', { path: 'auth-store.json' });
    // The store answers [value, whether the key exists].
    const [value] = (await invoke(main, 'plugin:store|get', { rid: rid.value, key: 'auth-session' })).value;
    return value;
  };
  // Dictations as an earlier run of the program leaves them: rows of the history database, each
  // with its audio. Answers the audio files.
  async function plantHistory(texts) {
    assert.equal((await invoke(main, 'plugin:sql|load', { db: HISTORY_DB })).ok, true);
    await invoke(main, 'plugin:sql|execute', {
      db: HISTORY_DB,
      query: 'CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)',
      values: [],
    });
    const audio = [];
    for (const text of texts) {
      const id = await main.evaluate(() => crypto.randomUUID());
      const inserted = await invoke(main, 'plugin:sql|execute', {
        db: HISTORY_DB,
        query: 'INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES (?, ?, ?, NULL, NULL)',
        values: [id, text, new Date().toISOString()],
      });
      assert.equal(inserted.ok, true, inserted.error);
      assert.equal((await invoke(main, 'write_dictation_audio', { entryId: id, audioBytes: [82, 73, 70, 70, 0, 0, 0, 0] })).ok, true);
      audio.push((await invoke(main, 'get_dictation_audio_path', { entryId: id })).value);
    }
    return audio;
  }
  const historyTexts = async () => {
    assert.equal((await invoke(main, 'plugin:sql|load', { db: HISTORY_DB })).ok, true);
    const rows = await invoke(main, 'plugin:sql|select', { db: HISTORY_DB, query: 'SELECT text FROM transcription_history ORDER BY text', values: [] });
    assert.equal(rows.ok, true, rows.error);
    return rows.value.map((row) => row.text);
  };
  // The session kept from the last run is refused by the service at the next start.
  async function restartRejected() {
    double.respond('GET', '/api/v1/auth/me', { status: 401, body: { error: 'unauthorized' } });
    try {
      await quit();
      await launch();
      await signedOutCard();
      await waitFor('the session to be erased', async () => (await storedSession()) === null);
    } finally {
      double.reset();
    }
  }
  const requestsTo = (method, pathname) => double.requests.filter((r) => r.method === method && r.pathname === pathname);
  const screenshot = (name) => main.screenshot({ path: path.join(session.outputDir, `${name}.png`) });

  function filesUnder(dir) {
    return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
      const full = path.join(dir, entry.name);
      return entry.isDirectory() ? filesUnder(full) : [full];
    });
  }

  before(async () => {
    double = await startAccountDouble({ port });
    session = await new Session('account').start();
    await launch();
    // Past the onboarding: both of its flags stored, as a finished onboarding leaves them.
    for (const [file, key] of [['onboarding-store.json', 'permissions-onboarding-completed'], ['onboarding-wizard-store.json', 'wizard-onboarding-completed']]) {
      const rid = await invoke(main, 'plugin:store|load', { path: file });
      assert.equal((await invoke(main, 'plugin:store|set', { rid: rid.value, key, value: true })).ok, true);
    }
    // A new start: the wizard shown on the fresh data folder left the window narrow.
    await quit();
    await launch();
  });

  after(async () => {
    await session?.stop();
    await double?.stop();
  });

  it('signs in through the signed-out view', async () => {
    await signedOutCard();
    await waitForText('the e-mail step', 'Sign in or sign up');
    await screenshot('signed-out');
    await main.type('input[type="email"]', `  ${EMAIL.toUpperCase()} `);
    await main.locator('button::-p-text(Send code)').click();
    await main.waitForSelector('input[inputmode="numeric"]');
    await main.type('input[inputmode="numeric"]', '12-34 56');
    assert.equal(await main.$eval('input[inputmode="numeric"]', (input) => input.value), '123456');
    await main.locator('button::-p-text(Verify & sign in)').click();
    await signedIn();
    await waitForText('the signed-in user', EMAIL);

    const [requested] = requestsTo('POST', '/api/v1/auth/otp/request');
    assert.deepEqual(requested.body, { email: EMAIL, purpose: 'login' });
    const [verified] = requestsTo('POST', '/api/v1/auth/otp/verify');
    assert.deepEqual(verified.body, { email: EMAIL, code: '123456', purpose: 'login' });
    assert.equal((await storedSession()).token.type, 'bearer');
  });

  it('shows the overview with the service\'s figures', async () => {
    await waitForText('the overview figures', '48,210');
    // The counting animation runs 700 ms (longer on a busy machine): the figures once it ends.
    const figures = ['48,210', '1,287', '142', '3.2', '~1.6 workdays', 'Milestones', '2 / 4 unlocked'];
    await waitFor(`the overview to show ${figures.join(', ')} and 12 hr 34 min saved`, async () => {
      const page = await text();
      const saved = await main.$eval('[data-testid="overview-saved"]', (el) => el.textContent);
      return figures.every((figure) => page.includes(figure)) && saved === '12hr34min';
    });
    assert.equal(requestsTo('GET', '/api/v1/overview')[0].query.period, 'all');
    await screenshot('overview');
    await main.evaluate(() => document.querySelector('.fr-main').scrollTo(0, 10000));
    await screenshot('overview-milestones');
    await main.evaluate(() => document.querySelector('.fr-main').scrollTo(0, 0));
    await main.locator('button::-p-text(This week)').click();
    await waitFor('the week\'s overview', () => requestsTo('GET', '/api/v1/overview').some((r) => r.query.period === 'week'));
    await main.locator('button::-p-text(History)').click();
    await waitForText('the history page', 'No transcript history yet.');
    await screenshot('signed-in-frame');
    await main.locator('button::-p-text(Overview)').click();
  });

  it('sends Client-Info everywhere and the token only where it belongs', async () => {
    const token = (await storedSession()).token.value;
    assert.ok(double.requests.length >= 3);
    for (const request of double.requests) {
      assert.equal(request.headers['client-info'], CLIENT_INFO, `${request.method} ${request.path}`);
      // The version policy is asked for without a session, as before sign-in.
      const anonymous = request.pathname.startsWith('/api/v1/auth/otp/') || request.pathname === '/api/v1/desktop/version-policy';
      assert.equal(request.headers.authorization, anonymous ? undefined : `Bearer ${token}`, `${request.method} ${request.path}`);
    }
    // The browser asked first, as for any cross-origin request with these headers.
    assert.ok(double.preflights.some((p) => p.headers.origin === 'zarn://localhost'));
  });

  it('follows no redirect: another origin named by the service receives nothing, not even a preflight', async () => {
    const elsewhere = [];
    const listener = http.createServer((request, response) => {
      elsewhere.push(`${request.method} ${request.url} ${request.headers.authorization ?? ''}`);
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*', 'Content-Type': 'application/json' });
      response.end(JSON.stringify({}));
    });
    await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
    // The overview keeps the figures it holds when a load fails; the page's log says why.
    const refusals = [];
    const noteRefusal = (message) => {
      if (message.text().includes('with a redirect, which is not followed')) refusals.push(message.text());
    };
    main.on('console', noteRefusal);
    try {
      const target = `http://127.0.0.1:${listener.address().port}`;
      for (const [status, period, label] of [[307, 'month', 'This month'], [302, 'week', 'This week']]) {
        double.reset();
        await main.locator('button::-p-text(All time)').click();
        double.respond('GET', '/api/v1/overview', { status, headers: { Location: `${target}/api/v1/overview?period=${period}` } });
        await main.locator(`button::-p-text(${label})`).click();
        await waitFor(`the ${period} overview request`, () => requestsTo('GET', '/api/v1/overview').some((r) => r.query.period === period));
        // Time for a followed request (and its preflight) to arrive, had one been sent.
        await sleep(500);
        assert.deepEqual(elsewhere, [], `the ${status} was followed`);
        await waitFor(`the ${status} to be refused`, () => refusals.some((text) => text.includes(`period=${period}`)));
      }
    } finally {
      main.off('console', noteRefusal);
      double.reset();
      listener.close();
    }
    await main.locator('button::-p-text(All time)').click();
    await waitForText('the overview figures', '48,210');
  });

  it('is signed in at once after a restart', async () => {
    const token = (await storedSession()).token.value;
    double.reset();
    await quit();
    await launch();
    await signedIn();
    await waitFor('the session check', () => requestsTo('GET', '/api/v1/auth/me').length === 1);
    assert.equal(requestsTo('GET', '/api/v1/auth/me')[0].headers.authorization, `Bearer ${token}`);
  });

  it('stays signed in, offline, when the service cannot be reached at start', async () => {
    await double.stop();
    try {
      await quit();
      await launch();
      await signedIn();
      await waitForText('the signed-in user', EMAIL);
      assert.equal((await storedSession())?.user?.email, EMAIL);
    } finally {
      double = await startAccountDouble({ port });
    }
  });

  it('signs out, and the logout request carries the old token', async () => {
    const token = (await storedSession()).token.value;
    double.reset();
    await main.locator('button[aria-label="Account menu"]').click();
    await main.locator('[role="menuitem"]::-p-text(Sign out)').click();
    await signedOutCard();
    await waitFor('the revocation', () => requestsTo('DELETE', '/api/v1/auth/logout').length === 1);
    const [logout] = requestsTo('DELETE', '/api/v1/auth/logout');
    assert.equal(logout.headers.authorization, `Bearer ${token}`);
    assert.equal(logout.headers['x-active-context'], undefined);
    assert.equal(await storedSession(), null);
  });

  it('signs out at start when the service rejects the stored session', async () => {
    const token = double.issueToken(EMAIL);
    const rid = await invoke(main, 'plugin:store|load', { path: 'auth-store.json' });
    await invoke(main, 'plugin:store|set', {
      rid: rid.value,
      key: 'auth-session',
      value: { user: { id: 1, email: EMAIL }, token: { type: 'bearer', value: token } },
    });
    // The account's dictations from an earlier run, which the rejection leaves in place.
    await plantHistory(['Ada dictated this', 'Ada again']);
    await restartRejected();
    assert.deepEqual(await historyTexts(), ['Ada again', 'Ada dictated this']);
    const dataFiles = filesUnder(session.env.XDG_DATA_HOME).filter((file) => fs.statSync(file).isFile());
    for (const file of dataFiles) assert.ok(!fs.readFileSync(file).includes(token), `${file} still holds the token`);
  });

  it('never shows an account another\'s history: the same account keeps it, another finds it erased with its audio', async () => {
    // The same account signs in again after its session was refused: its dictations are there.
    await signInThroughCard(main, EMAIL);
    await main.locator('button::-p-text(History)').click();
    await waitForText('the account\'s own history', 'Ada dictated this');
    await main.locator('button::-p-text(Overview)').click();
    assert.equal((await invoke(main, 'plugin:sql|load', { db: HISTORY_DB })).ok, true);
    const audio = await invoke(main, 'plugin:sql|select', { db: HISTORY_DB, query: 'SELECT id FROM transcription_history', values: [] });
    const audioFiles = await Promise.all(audio.value.map(async ({ id }) => (await invoke(main, 'get_dictation_audio_path', { entryId: id })).value));
    assert.equal(audioFiles.filter((file) => file && fs.existsSync(file)).length, 2);

    // Refused once more, and another account signs in on this computer.
    await restartRejected();
    assert.notEqual(double.accountId(OTHER_EMAIL), double.accountId(EMAIL));
    await signInThroughCard(main, OTHER_EMAIL);
    // Erased before the account was shown, as a sign-out erases it.
    assert.deepEqual(await historyTexts(), []);
    for (const file of audioFiles) assert.equal(fs.existsSync(file), false, `${file} is still there`);
    await waitForText('the other account', OTHER_EMAIL);
    await main.locator('button::-p-text(History)').click();
    await waitForText('the empty history', 'No transcript history yet.');
    await screenshot('another-account-history');
    assert.ok(!(await text()).includes('Ada'), 'the other account sees the first one\'s dictations');
  });
});
