// The signed-in window's pages, reached from the sidebar of the real program signed in
// against the account-service double: each page shows, in both languages, at the usual and the
// narrow width and at the window's smallest size, with nothing sticking out sideways; the
// history page works on a row (and its audio) stored before the page started, in the new
// database that replaced a damaged one, a dictionary made
// on its page is attached to a profile, the account menu switches to a team, which shows the
// team page, and signs out, after which signing in again returns to the page left. The sidebar
// shows the product mark and the update indicator for a newer version.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { invoke, Session, sleep, waitFor, wavBytes } from './harness.mjs';
import { accountUrl, MAIN_URL, skip } from './dictationRoad.mjs';
import { contentText as contentOf, openPage as openPageOf, overflowFindings, waitForContent as waitForContentOf } from './pageNav.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';

const execFileAsync = promisify(execFile);
const EMAIL = 'ada@example.test';
const HISTORY_DB = 'sqlite:zarn-history.db';
const ROW_TEXT = 'The pangolin crossed the river at dawn';
const TEAM = { key: 'org:42', name: 'Acme Studio', mode: 'team', role: 'owner', isDefault: false };
// A profile the account already has; its place in the matching order must survive an edit.
const PROFILE = {
  id: 7,
  sortOrder: 3,
  name: 'Writing',
  description: 'Long-form text',
  isEnabled: true,
  isDefault: false,
  appTriggers: [],
  websiteDomains: [],
  dictionaryIds: [],
  overrides: { language: null, pasteAfterTranscription: null },
};
const DICTIONARY_ID = 201;
// The usual window and the narrow one, where the sidebar stacks above the page.
const WIDE = { width: 950, height: 700 };
const NARROW = { width: 860, height: 700 };
// The window's minimum size: a smaller size asked for stops there.
const SMALLEST = { width: 480, height: 480 };
const TOO_SMALL = { width: 400, height: 360 };
const NEWER_VERSION = '1.4.0';

// The dictionaries the double keeps, so that what the page creates is what it lists after.
function keepDictionaries(double) {
  const dictionaries = new Map();
  const summary = ({ id, name, entries }) => ({ id, name, entryCount: entries.length });
  double.respond('GET', '/api/v1/dictionaries', () => ({ status: 200, body: [...dictionaries.values()].map(summary) }));
  double.respond('POST', '/api/v1/dictionaries', ({ body }) => {
    const created = { id: DICTIONARY_ID + dictionaries.size, name: body.name, description: body.description, entries: [] };
    dictionaries.set(created.id, created);
    return { status: 201, body: created };
  });
  double.respond('GET', '/api/v1/dictionaries/{id}', ({ params }) => {
    const dictionary = dictionaries.get(Number(params.id));
    return dictionary ? { status: 200, body: dictionary } : { status: 404, body: { error: 'not_found' } };
  });
  double.respond('POST', '/api/v1/dictionaries/{id}/entries', ({ params, body }) => {
    const dictionary = dictionaries.get(Number(params.id));
    dictionary.entries.push({ id: dictionary.entries.length + 1, term: body.term });
    return { status: 204 };
  });
}

// Sidebar label, page id for the screenshot, and a text the loaded page shows.
const PAGES = {
  en: [
    ['Overview', 'overview', '48,210'],
    ['Settings', 'settings', 'Recording'],
    ['History', 'history', ROW_TEXT],
    ['Dictionary', 'dictionary', 'Your dictionaries'],
    ['Profiles', 'profiles', PROFILE.name],
    ['Referral rewards', 'referral', 'NT$ 0'],
  ],
};

describe('pages', { timeout: 420000, skip }, () => {
  let session;
  let double;
  let app;
  let main;
  const port = Number(new URL(accountUrl || 'http://127.0.0.1:1').port);

  const contentText = () => contentOf(main);
  const waitForContent = (what, needle) => waitForContentOf(main, what, needle);
  const openPage = (label) => openPageOf(main, label);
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

  const audioPath = async (entryId) => {
    const answer = await invoke(main, 'get_dictation_audio_path', { entryId });
    assert.equal(answer.ok, true, answer.error);
    return answer.value;
  };

  // Sizes the window as a user dragging its edge would, and waits for the page to follow; the
  // window may stop at another size (its minimum) than the one asked for.
  async function resizeWindow(size, expected = size) {
    const answer = await invoke(main, 'plugin:window|set_size', { value: { Logical: size } });
    assert.equal(answer.ok, true, answer.error);
    await waitFor(`a window of ${expected.width}x${expected.height}`, () =>
      main.evaluate(({ width, height }) => window.innerWidth === width && window.innerHeight === height, expected));
  }

  // Every sidebar page in turn, screenshot as <prefix>-<n>; answers the sidebar labels once
  // every page was seen to fit the window's width.
  async function screenshotEveryPage(prefix) {
    const count = await main.$$eval('nav .zk-nav-item', (items) => items.length);
    const labels = [];
    const overflow = {};
    for (let index = 0; index < count; index += 1) {
      await main.evaluate((at) => document.querySelectorAll('nav .zk-nav-item')[at].click(), index);
      await waitFor(`page ${index + 1}`, async () => (await contentText()).trim().length > 0);
      await sleep(900);
      labels.push(await main.evaluate((at) => document.querySelectorAll('nav .zk-nav-item')[at].firstChild.textContent, index));
      await screenshot(`${prefix}-${index + 1}`);
      // The foot of a page that scrolls.
      if (await main.$eval('.fr-main', (area) => area.scrollHeight > area.clientHeight)) {
        await main.$eval('.fr-main', (area) => area.scrollTo(0, area.scrollHeight));
        await screenshot(`${prefix}-${index + 1}-end`);
        await main.$eval('.fr-main', (area) => area.scrollTo(0, 0));
      }
      const findings = await overflowFindings(main);
      if (findings.length > 0) overflow[`${prefix}-${index + 1} (${labels.at(-1)})`] = findings;
    }
    assert.deepEqual(overflow, {}, `${prefix}: everything fits the window's width`);
    return labels;
  }

  // The account menu opens inside the window, with nothing sticking out: no element past the
  // window's sides, and neither the window nor the sidebar (which scrolls on its own) scrolling
  // sideways.
  async function checkAccountMenu(size, name) {
    await main.locator('.am-trigger').click();
    const menu = await main.waitForSelector('.am-popover');
    const menuBox = await menu.evaluate((element) => element.getBoundingClientRect().toJSON());
    assert.ok(menuBox.left >= 0 && menuBox.top >= 0 && menuBox.right <= size.width && menuBox.bottom <= size.height, `${name}: ${JSON.stringify(menuBox)}`);
    const sidebar = await main.$eval('.fr-sidebar', (element) => ({ scrollWidth: element.scrollWidth, clientWidth: element.clientWidth }));
    assert.ok(sidebar.scrollWidth <= sidebar.clientWidth, `${name}: the sidebar scrolls sideways: ${JSON.stringify(sidebar)}`);
    assert.deepEqual(await overflowFindings(main), [], name);
    await screenshot(name);
    await main.keyboard.press('Escape');
    await waitFor('the menu to close', async () => (await main.$('.am-popover')) === null);
  }

  // The sidebar item marked as the page shown.
  const currentPage = () => main.$eval('nav [aria-current="page"]', (item) => item.firstChild.textContent);

  async function launch() {
    app = await session.launch({ name: `app-${session.children.length + 1}` });
    await app.connect();
    main = await app.page(MAIN_URL);
  }

  // What an interrupted disk write or another program left where the history was.
  const DAMAGED_HISTORY = 'not a database: the history file was overwritten\n'.repeat(100);
  const dataFolder = () => path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice');

  before(async () => {
    double = await startAccountDouble({ port });
    session = await new Session('pages').start();
    fs.mkdirSync(dataFolder(), { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(dataFolder(), 'zarn-history.db'), DAMAGED_HISTORY, { mode: 0o600 });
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
    const written = await invoke(main, 'write_dictation_audio', { entryId: 'entry-before-start', audioBytes: [...wavBytes()] });
    assert.equal(written.ok, true, written.error);
    double.respond('GET', '/api/v1/power-profiles', { status: 200, body: [PROFILE] });
    // A newer version exists: the sidebar offers it.
    double.respond('GET', '/api/v1/desktop/version-policy', {
      status: 200,
      body: {
        decision: 'allow', minimumSupportedVersion: '1.0.0', recommendedVersion: '1.3.3', latestVersion: NEWER_VERSION,
        title: 'Update available', message: 'A newer version is out.', releaseNotes: null, reasonCode: null,
        manualDownloadUrl: null, autoUpdateAvailable: true, cacheTtlSeconds: 300,
      },
    });
    keepDictionaries(double);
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
    // The first start cached the double's default policy (no newer version) for minutes: the
    // next start must ask again to hear of the newer one.
    await main.evaluate(() => window.localStorage.removeItem('zarn.voice.desktopVersionPolicy'));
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
    await resizeWindow(WIDE);
    for (const [label, id, shown] of PAGES.en) {
      await openPage(label);
      await waitForContent(`the ${id} page`, shown);
      assert.ok(!(await contentText()).includes('not available in this version'), `${id} is a real page`);
      // Count-ups and first loads settle.
      await sleep(900);
      await screenshot(`${id}-en`);
      assert.deepEqual(await overflowFindings(main), [], `${id}: everything fits the window's width`);
    }
  });

  it('shows the product mark and offers the newer version, busy while it looks for it', async () => {
    // The mark drawn by the program's icon code: transparent corners, a black square, a white
    // microphone.
    const mark = await main.$eval('.fr-brand img', (img) => {
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(img, 0, 0);
      const pixel = (x, y) => [...context.getImageData(x, y, 1, 1).data];
      return {
        alt: img.alt,
        size: [img.naturalWidth, img.naturalHeight],
        shownHeight: img.getBoundingClientRect().height,
        corner: pixel(0, 0)[3],
        square: pixel(5, 26),
        microphone: pixel(26, 16),
      };
    });
    assert.deepEqual(mark, {
      alt: 'ZARN Voice',
      size: [52, 52],
      shownHeight: 13,
      corner: 0,
      square: [0, 0, 0, 255],
      microphone: [255, 255, 255, 255],
    });

    const pill = 'button.up-pill';
    const available = `Update available v1.3.3 → v${NEWER_VERSION}`;
    await waitFor('the update indicator', async () => (await main.$(pill)) !== null);
    assert.equal(await main.$eval(pill, (button) => button.getAttribute('aria-label')), available);
    // Every state the indicator passes through after a click. The feed is out of reach here, so
    // the check fails and the indicator offers the version again.
    await main.evaluate(() => {
      window.pillStates = [];
      const foot = document.querySelector('.fr-sidebar-foot');
      new MutationObserver(() => {
        const button = foot.querySelector('button.up-pill');
        if (!button) return;
        window.pillStates.push({
          label: button.getAttribute('aria-label'),
          busy: button.hasAttribute('data-busy'),
          disabled: button.disabled,
          icon: getComputedStyle(button.querySelector('.up-pill-icon')).animationName,
        });
      }).observe(foot, { subtree: true, attributes: true, childList: true, characterData: true });
    });
    await main.click(pill);
    await waitFor('the check to end', () => main.$eval(pill, (button) => !button.hasAttribute('data-busy') && button.title !== ''), { timeoutMs: 30000 });
    const states = await main.evaluate(() => window.pillStates);
    assert.ok(
      states.some((state) => state.busy && state.disabled && state.icon === 'up-pill-pulse' && state.label === `Downloading update… v1.3.3 → v${NEWER_VERSION}`),
      JSON.stringify(states),
    );
    assert.deepEqual(states.at(-1), { label: available, busy: false, disabled: false, icon: 'none' });
    await main.$eval('.fr-sidebar', (sidebar) => sidebar.scrollTo(0, sidebar.scrollHeight));
    await screenshot('sidebar-en');
  });

  it('opens the account menu within the sidebar at the usual width', async () => {
    await resizeWindow(WIDE);
    await checkAccountMenu(WIDE, 'wide-en-account-menu');
  });

  it('keeps the damaged history beside the new one, and says so in the log', () => {
    const kept = fs.readdirSync(dataFolder()).filter((name) => name.startsWith('zarn-history.db.damaged-'));
    assert.equal(kept.length, 1, fs.readdirSync(dataFolder()).join(', '));
    assert.equal(fs.readFileSync(path.join(dataFolder(), kept[0]), 'utf8'), DAMAGED_HISTORY);
    const log = fs.readFileSync(path.join(dataFolder(), 'logs', 'ZARN Voice.log'), 'utf8');
    assert.ok(log.split('\n').some((line) => line.includes('[framework::sql][WARN]') && line.includes(kept[0])), log);
  });

  it('lists the row stored before the start, narrows it by search and deletes it', async () => {
    await openPage('History');
    await waitForContent('the stored row', ROW_TEXT);
    const wav = await audioPath('entry-before-start');
    assert.ok(wav && fs.existsSync(wav), `the row's audio is kept at ${wav}`);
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
    await waitFor('the audio to go', () => !fs.existsSync(wav));
    assert.equal(await audioPath('entry-before-start'), null);
  });

  it('copies the referral link to the X clipboard on a real click of "Copy link"', async () => {
    await openPage('Referral rewards');
    await waitForContent('the referral page', 'NT$ 0');
    const link = await main.$eval('.rf-page input[readonly]', (input) => input.value);
    assert.ok(link.length > 0, 'the page shows a link');
    const failures = [];
    const onConsole = (message) => {
      if (message.text().includes('Referral link copy failed')) failures.push(message.text());
    };
    main.on('console', onConsole);
    const [button] = await main.$$('xpath/.//button[normalize-space(.)="Copy link"]');
    assert.ok(button, 'the page offers "Copy link"');
    await button.click();
    const clipboard = () => execFileAsync('xclip', ['-selection', 'clipboard', '-o'], { env: session.baseEnv() })
      .then(({ stdout }) => stdout, () => '');
    await waitFor('the link on the clipboard', async () => (await clipboard()) === link);
    main.off('console', onConsole);
    assert.deepEqual(failures, []);
  });

  it('creates a dictionary of two terms and attaches it to a profile, sending exactly those fields', async () => {
    const since = double.requests.length;
    await openPage('Dictionary');
    await waitForContent('the dictionary page', 'Your dictionaries');
    await main.locator('button::-p-text(Create new dictionary)').click();
    await main.locator('input[placeholder="New dictionary name"]').fill('Railways');
    await main.locator('button::-p-text(Create Dictionary)').click();
    await waitFor('the new dictionary', async () => (await contentText()).includes('Railways'));
    for (const term of ['Shinkansen', 'pantograph']) {
      await main.locator('input[aria-label="Entry Term"]').fill(term);
      await main.locator('button[aria-label="Add Entry"]').click();
      await waitForContent(`the term ${term}`, term);
    }
    await screenshot('dictionary-created-en');

    await openPage('Profiles');
    await waitForContent('the profile', PROFILE.name);
    if (!(await contentText()).includes('Attach dictionary')) await main.locator(`button::-p-text(${PROFILE.name})`).click();
    await main.locator('button::-p-text(Attach dictionary)').click();
    await main.locator('[aria-label="Select dictionary: Railways"]').click();
    await waitForContent('the attached dictionary', '1. Railways');
    await screenshot('profile-dictionary-en');

    const sent = double.requests.slice(since).filter((request) => request.method !== 'GET');
    assert.deepEqual(
      sent.map(({ method, pathname, body }) => ({ method, pathname, body })),
      [
        { method: 'POST', pathname: '/api/v1/dictionaries', body: { name: 'Railways', description: '' } },
        { method: 'POST', pathname: `/api/v1/dictionaries/${DICTIONARY_ID}/entries`, body: { term: 'Shinkansen' } },
        { method: 'POST', pathname: `/api/v1/dictionaries/${DICTIONARY_ID}/entries`, body: { term: 'pantograph' } },
        {
          method: 'PUT',
          pathname: `/api/v1/power-profiles/${PROFILE.id}`,
          body: {
            name: PROFILE.name,
            sortOrder: PROFILE.sortOrder,
            description: PROFILE.description,
            isEnabled: true,
            isDefault: false,
            appTriggers: [],
            websiteDomains: [],
            dictionaryIds: [DICTIONARY_ID],
            overrides: { language: null, pasteAfterTranscription: null },
          },
        },
      ],
    );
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

  it('stacks the sidebar above the page in a narrow window, down to its smallest size', async () => {
    for (const [size, asked, prefix] of [[NARROW, NARROW, 'narrow-en'], [SMALLEST, TOO_SMALL, 'smallest-en']]) {
      await resizeWindow(asked, size);
      const layout = await main.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
        return { sidebar: box('.fr-sidebar'), main: box('.fr-main') };
      });
      assert.equal(layout.sidebar.width, size.width, 'the sidebar spans the window');
      assert.ok(layout.sidebar.height > 0 && layout.sidebar.bottom <= layout.main.top + 1, JSON.stringify(layout));
      assert.ok(layout.main.bottom <= size.height + 1, `the page ends inside the window: ${JSON.stringify(layout)}`);
      // The account menu in the bar opens downwards, inside the window.
      await checkAccountMenu(size, `${prefix}-account-menu`);
      await screenshotEveryPage(prefix);
    }
  });

  it('returns to the page left after signing out and in again; a new start shows the overview', async () => {
    await resizeWindow(WIDE);
    await openPage('History');
    await main.locator('button[aria-label="Account menu"]').click();
    await main.locator('[role="menuitem"]::-p-text(Sign out)').click();
    await main.waitForSelector('input[type="email"]', { timeout: 20000 });
    await main.type('input[type="email"]', EMAIL);
    await main.locator('button::-p-text(Send code)').click();
    await main.waitForSelector('input[inputmode="numeric"]');
    await main.type('input[inputmode="numeric"]', '123456');
    await main.locator('button::-p-text(Verify & sign in)').click();
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 20000 });
    assert.equal(await currentPage(), 'History');
    await waitForContent('the history page', 'No transcript history yet.');

    await app.browser.disconnect();
    process.kill(-app.pid, 'SIGTERM');
    await app.waitForExit();
    await launch();
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 20000 });
    assert.equal(await currentPage(), 'Overview');
  });

  it('shows every page in Traditional Chinese, wide, narrow and at the smallest size', async () => {
    await main.evaluate(() => window.localStorage.setItem('zarn-voice-ui-locale', 'zh-TW'));
    await main.reload();
    await main.waitForSelector('nav[aria-label] .zk-nav-item', { timeout: 20000 });
    // Back in the team, whose page is walked too.
    await main.locator('.am-trigger').click();
    await main.locator(`[role="menuitemradio"]::-p-text(${TEAM.name})`).click();
    await waitFor('the team item', async () => (await main.$$('nav .zk-nav-item')).length === 7);
    for (const [size, asked, prefix] of [[WIDE, WIDE, 'page-zh-TW'], [NARROW, NARROW, 'narrow-zh-TW'], [SMALLEST, TOO_SMALL, 'smallest-zh-TW']]) {
      await resizeWindow(asked, size);
      await checkAccountMenu(size, `${prefix}-account-menu`);
      for (const label of await screenshotEveryPage(prefix)) {
        assert.ok(!/[A-Za-z]{4,}/.test(label), `the sidebar item ${label} is translated`);
      }
    }
  });
});
