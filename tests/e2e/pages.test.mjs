// The signed-in window's pages, reached from the sidebar of the real program signed in
// against the account-service double: each page shows, the history page works on a row stored
// before the page started, and the account menu switches to a team, which shows the team page.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { invoke, Session, sleep, waitFor } from './harness.mjs';
import { accountUrl, MAIN_URL, skip } from './dictationRoad.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';

const EMAIL = 'ada@example.test';
const HISTORY_DB = 'sqlite:zarn-history.db';
const ROW_TEXT = 'The pangolin crossed the river at dawn';
const TEAM = { key: 'org:42', name: 'Acme Studio', mode: 'team', role: 'owner', isDefault: false };

// Sidebar label, page id for the screenshot, and a text the loaded page shows.
const PAGES = {
  en: [
    ['Overview', 'overview', '48,210'],
    ['Settings', 'settings', 'Recording'],
    ['History', 'history', ROW_TEXT],
    ['Dictionary', 'dictionary', 'Your dictionaries'],
    ['Profiles', 'profiles', 'No profiles yet'],
    ['Referral rewards', 'referral', 'NT$ 0'],
  ],
};

describe('pages', { timeout: 280000, skip }, () => {
  let session;
  let double;
  let app;
  let main;
  const port = Number(new URL(accountUrl || 'http://127.0.0.1:1').port);

  const contentText = () => main.evaluate(() => document.querySelector('.fr-content')?.innerText ?? '');
  const waitForContent = (what, needle) => waitFor(what, async () => (await contentText()).includes(needle), { timeoutMs: 20000 });
  const screenshot = (name) => main.screenshot({ path: path.join(session.outputDir, `${name}.png`) });
  async function sql(verb, query, values = []) {
    const answer = await invoke(main, `plugin:sql|${verb}`, { db: HISTORY_DB, query, values });
    assert.equal(answer.ok, true, answer.error);
    return answer.value;
  }
  const historyRows = () => sql('select', 'SELECT id, text FROM transcription_history');

  async function storeValue(file, key, value) {
    const rid = await invoke(main, 'plugin:store|load', { path: file });
    assert.equal((await invoke(main, 'plugin:store|set', { rid: rid.value, key, value })).ok, true);
  }

  // A sidebar item by its label, not its hint.
  async function openPage(label) {
    const clicked = await main.evaluate((wanted) => {
      const item = [...document.querySelectorAll('nav .zk-nav-item')].find((button) => button.firstChild?.textContent === wanted);
      item?.click();
      return Boolean(item);
    }, label);
    assert.ok(clicked, `the sidebar offers ${label}`);
  }

  async function launch() {
    app = await session.launch({ name: `app-${session.children.length + 1}` });
    await app.connect();
    main = await app.page(MAIN_URL);
  }

  before(async () => {
    double = await startAccountDouble({ port });
    session = await new Session('pages').start();
    await launch();
    // Past the onboarding and signed in, as an earlier run leaves the data folder.
    await storeValue('onboarding-store.json', 'permissions-onboarding-completed', true);
    await storeValue('onboarding-wizard-store.json', 'wizard-onboarding-completed', true);
    const token = double.issueToken(EMAIL);
    await storeValue('auth-store.json', 'auth-session', { user: { id: 1, email: EMAIL }, token: { type: 'bearer', value: token } });
    // One dictation from before this start.
    assert.equal((await invoke(main, 'plugin:sql|load', { db: HISTORY_DB })).ok, true);
    await sql(
      'execute',
      'CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)',
    );
    await sql('execute', 'INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES (?, ?, ?, NULL, NULL)', [
      'entry-before-start',
      ROW_TEXT,
      new Date(Date.now() - 60_000).toISOString(),
    ]);
    const personal = { key: 'personal', name: 'Personal', mode: 'personal', role: 'owner', isDefault: true };
    double.respond('GET', '/api/v1/organizations/contexts', { status: 200, body: { contexts: [personal, TEAM] } });
    double.respond('GET', '/api/v1/organizations/me', {
      status: 200,
      body: {
        organization: { id: 42, name: TEAM.name },
        members: [
          { id: 1, email: EMAIL, role: 'owner', status: 'active' },
          { id: 2, email: 'grace@example.test', role: 'member', status: 'invited' },
        ],
        membership: null,
        seatedIn: null,
        // The owner's view of the team carries its seats.
        seatUsage: { used: 2, total: 5 },
      },
    });
    // A new start: the wizard shown on the fresh data folder left the window narrow.
    await app.browser.disconnect();
    process.kill(-app.pid, 'SIGTERM');
    await app.waitForExit();
    await launch();
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 20000 });
  });

  after(async () => {
    await session?.stop();
    await double?.stop();
  });

  it('opens each page from the sidebar', async () => {
    for (const [label, id, shown] of PAGES.en) {
      await openPage(label);
      await waitForContent(`the ${id} page`, shown);
      assert.ok(!(await contentText()).includes('not available in this version'), `${id} is a real page`);
      // Count-ups and first loads settle.
      await sleep(900);
      await screenshot(`${id}-en`);
    }
  });

  it('lists the row stored before the start, narrows it by search and deletes it', async () => {
    await openPage('History');
    await waitForContent('the stored row', ROW_TEXT);
    const search = 'input[aria-label="Search history"]';
    await main.type(search, 'armadillo');
    await waitForContent('no match', 'No matching records.');
    await main.$eval(search, (input) => {
      input.select();
    });
    await main.type(search, 'pangolin');
    await waitForContent('the match', ROW_TEXT);
    await main.locator('button[aria-label="Delete"]').click();
    await main.locator('button::-p-text(Delete record)').click();
    await waitForContent('the empty history', 'No transcript history yet.');
    assert.deepEqual(await historyRows(), []);
  });

  it('switches to the team from the account menu, which then shows the team page', async () => {
    await main.locator('button[aria-label="Account menu"]').click();
    await main.locator(`[role="menuitemradio"]::-p-text(${TEAM.name})`).click();
    const since = double.requests.length;
    await openPage('Team');
    await waitForContent('the team page', 'grace@example.test');
    const teamRequest = double.requests.slice(since).find((request) => request.pathname === '/api/v1/organizations/me');
    assert.equal(teamRequest?.headers['x-active-context'], TEAM.key);
    await sleep(500);
    await screenshot('team-en');
  });

  it('shows every page in Traditional Chinese', async () => {
    await main.evaluate(() => window.localStorage.setItem('zarn-voice-ui-locale', 'zh-TW'));
    await main.reload();
    await main.waitForSelector('nav[aria-label] .zk-nav-item', { timeout: 20000 });
    const count = await main.$$eval('nav .zk-nav-item', (items) => items.length);
    for (let index = 0; index < count; index += 1) {
      await main.evaluate((at) => document.querySelectorAll('nav .zk-nav-item')[at].click(), index);
      await waitFor(`page ${index + 1}`, async () => (await contentText()).trim().length > 0);
      await sleep(900);
      const label = await main.evaluate((at) => document.querySelectorAll('nav .zk-nav-item')[at].firstChild.textContent, index);
      assert.ok(!/[A-Za-z]{4,}/.test(label), `the sidebar item ${label} is translated`);
      await screenshot(`page-${index + 1}-zh-TW`);
    }
  });
});
