// One account leaves and another signs in on the same page of the real program: nothing of the
// first may be seen or reached by the second. Ada dictates (her text copied, with its notice on
// screen), looks at every page of her account, and leaves, once by signing out and once signed
// out by the service's 401 during a dictation; Grace signs in and opens every page with every
// disclosure, the account menu, the history and its search, and the small windows: no text,
// figure, name or stored value of Ada's is there.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { sleep, waitFor } from './harness.mjs';
import {
  clearFlow,
  historyEntries,
  noticeText,
  pressShortcut,
  recordUntilRecording,
  skip,
  startDictationRoad,
  stopDictationRoad,
  watchDictations,
} from './dictationRoad.mjs';
import { contentText, openPage, signInThroughCard, waitForContent } from './pageNav.mjs';
import { DEFAULT_OVERVIEW } from '../doubles/account-double.mjs';

const ADA = 'ada@example.test';
const GRACE = 'grace@example.test';
const ADA_TEAM = { key: 'org:77', name: 'Ada Labs', mode: 'team', role: 'owner', isDefault: false };
const PERSONAL = { key: 'personal', name: 'Personal', mode: 'personal', role: 'owner', isDefault: true };
// What only Ada's account holds; her dictated texts are added per run.
const ADA_MARKERS = [ADA_TEAM.key, 'Ada Lexicon', 'zeppelin', 'Ada Inbox', 'ada-private.example', 'ADAREF', 'Ada Labs', 'ada-teammate', '48,210', '1,287', ADA];
const GRACE_OVERVIEW = { ...DEFAULT_OVERVIEW, savedMinutes: 5, totalChars: 903, sessions: 7, avgCharsPerMin: 91, milestones: [] };

// Each account's own data from the account double: Ada has a dictionary, a profile, a team and
// figures of her own; Grace has none of them.
function serveEachAccountItsOwn(double) {
  const own = (answers) => ({ user }) => {
    if (!user) return { status: 401, body: { error: 'unauthorized' } };
    return user.email === ADA ? answers.ada : answers.other;
  };
  const ok = (body) => ({ status: 200, body });
  const lexicon = { id: 301, name: 'Ada Lexicon', description: 'Words of the merger', entries: [{ id: 1, term: 'zeppelin' }] };
  double.respond('GET', '/api/v1/overview', own({ ada: ok(DEFAULT_OVERVIEW), other: ok(GRACE_OVERVIEW) }));
  double.respond('GET', '/api/v1/dictionaries', own({ ada: ok([{ id: 301, name: lexicon.name, entryCount: 1 }]), other: ok([]) }));
  double.respond('GET', '/api/v1/dictionaries/{id}', own({ ada: ok(lexicon), other: { status: 404, body: { error: 'not_found' } } }));
  double.respond('GET', '/api/v1/power-profiles', own({
    ada: ok([{
      id: 9,
      sortOrder: 0,
      name: 'Ada Inbox',
      description: 'Mail at ada-private.example',
      isEnabled: true,
      isDefault: false,
      appTriggers: [],
      websiteDomains: ['ada-private.example'],
      dictionaryIds: [301],
      overrides: { language: null, pasteAfterTranscription: null },
    }]),
    other: ok([]),
  }));
  double.respond('GET', '/api/v1/referral', own({
    ada: ok({ enabled: true, code: 'ADAREF', referredCount: 1287, qualifiedCount: 12, totalEarnedTwd: 1200 }),
    other: ok({ enabled: true, code: 'GRACEREF', referredCount: 0, qualifiedCount: 0, totalEarnedTwd: 0 }),
  }));
  double.respond('GET', '/api/v1/organizations/contexts', own({ ada: ok({ contexts: [PERSONAL, ADA_TEAM] }), other: ok({ contexts: [PERSONAL] }) }));
  double.respond('GET', '/api/v1/organizations/me', own({
    ada: ok({
      organization: { id: 77, name: ADA_TEAM.name },
      members: [
        { id: 1, email: ADA, role: 'owner', status: 'active' },
        { id: 2, email: 'ada-teammate@example.test', role: 'member', status: 'invited' },
      ],
      membership: null,
      seatedIn: null,
      seatUsage: { used: 2, total: 5 },
    }),
    other: ok({ organization: null, members: [], membership: null, seatedIn: null }),
  }));
}

describe('an account change on one page', { timeout: 400000, skip }, () => {
  let road;
  let main;
  const shot = (page, name) => page.screenshot({ path: path.join(road.session.outputDir, `${name}.png`), omitBackground: true });
  const signedIn = () => main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
  const signedOutCard = () => main.waitForSelector('input[type="email"]', { timeout: 30000 });

  before(async () => {
    road = await startDictationRoad('account-change');
    main = road.main;
    serveEachAccountItsOwn(road.account);
    // Ada's page loads her own data from the start.
    await main.reload();
    await signedIn();
    await watchDictations(road);
    // The texts are copied with their notice: a notice that stays on screen until acted on.
    await openPage(main, 'Settings');
    await waitForContent(main, 'the settings page', 'Paste After Transcription');
    const paste = 'input[role="switch"][aria-label="Paste After Transcription"]';
    if (await main.$eval(paste, (input) => input.checked)) await main.click(paste);
    await waitFor('pasting off', () => main.$eval(paste, (input) => !input.checked));
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  const signIn = (email) => signInThroughCard(main, email, { timeoutMs: 30000 });

  async function signOutByHand() {
    await main.locator('button[aria-label="Account menu"]').click();
    await main.locator('[role="menuitem"]::-p-text(Sign out)').click();
    await signedOutCard();
  }

  // One dictation whose text is copied and shown in the notice, which stays up.
  async function dictateCopied(text) {
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: text });
    await recordUntilRecording(road);
    await sleep(1200);
    await pressShortcut(road);
    await waitFor('the copy notice', async () => (await noticeText(road)) === text, { timeoutMs: 20000 });
    assert.equal(await road.notice.evaluate(() => document.visibilityState), 'visible');
  }

  // Ada looks at everything her account holds, so that every page has held it once: her team
  // chosen in the account menu, her dictionary, her profile, her figures, a history search.
  async function browseAsAda(text) {
    await main.locator('button[aria-label="Account menu"]').click();
    await main.locator(`[role="menuitemradio"]::-p-text(${ADA_TEAM.name})`).click();
    for (const [label, needle] of [['Overview', '48,210'], ['Dictionary', 'zeppelin'], ['Profiles', 'Ada Inbox'], ['Referral rewards', 'NT$ 1200'], ['Team', 'ada-teammate']]) {
      await openPage(main, label);
      await waitForContent(main, `Ada's ${label}`, needle);
    }
    await openPage(main, 'History');
    await waitForContent(main, 'Ada\'s dictation in the history', text);
    await main.type('input[aria-label="Search history"]', text.split(' ').at(-1));
    await openPage(main, 'Settings');
    await openDisclosures();
    await waitFor('Ada\'s last transcription', () => main.evaluate((wanted) => [...document.querySelectorAll('textarea')].some((area) => area.value === wanted), text));
    await toPageEnd();
  }

  // The foot of the page shown (the settings' advanced options), for the screenshots.
  const toPageEnd = () => main.$eval('.fr-main', (area) => area.scrollTo(0, area.scrollHeight));

  // Every closed disclosure of the page shown, opened (history rows and the settings' advanced
  // options among them).
  async function openDisclosures() {
    for (let round = 0; round < 20; round++) {
      const opened = await main.evaluate(() => {
        const closed = document.querySelector('.fr-content [aria-expanded="false"]');
        closed?.click();
        return Boolean(closed);
      });
      if (!opened) return;
      await sleep(100);
    }
  }

  // All the main page shows and holds: its text, its fields' values, its stored values.
  const mainPageHolds = () => main.evaluate(() => [
    document.body.innerText,
    ...[...document.querySelectorAll('input, textarea')].map((field) => field.value),
    ...Object.keys(window.localStorage).map((key) => `${key}=${window.localStorage.getItem(key)}`),
  ].join('\n'));

  const found = (holds, markers) => markers.filter((marker) => holds.includes(marker));

  // Grace, signed in after Ada left: every page, every disclosure, the account menu, the
  // history and its search, the small windows. `markers`: what only Ada had.
  async function nothingOfAdaFor(markers, prefix) {
    const seen = {};
    const labels = await main.$$eval('nav .zk-nav-item', (items) => items.map((item) => item.firstChild.textContent));
    assert.deepEqual(labels, ['Overview', 'Settings', 'History', 'Dictionary', 'Profiles', 'Referral rewards'], 'Grace owns no team');
    for (const label of labels) {
      await openPage(main, label);
      await waitFor(`the ${label} page`, async () => (await contentText(main)).trim().length > 0);
      if (label === 'Overview') await waitForContent(main, 'Grace\'s figures', '903');
      if (label === 'Referral rewards') await waitFor('Grace\'s code', () => main.evaluate(() => [...document.querySelectorAll('input')].some((input) => input.value.includes('GRACEREF'))));
      if (label === 'History') {
        await waitForContent(main, 'an empty history', 'No transcript history yet.');
        assert.equal(await main.$eval('input[aria-label="Search history"]', (input) => input.value).catch(() => ''), '');
      }
      await sleep(500);
      await openDisclosures();
      seen[label] = found(await mainPageHolds(), markers);
      await toPageEnd();
      await shot(main, `${prefix}-${label.toLowerCase().replace(/\W+/g, '-')}`);
    }
    await main.locator('button[aria-label="Account menu"]').click();
    await main.waitForSelector('.am-popover');
    seen['account menu'] = found(await mainPageHolds(), markers);
    await shot(main, `${prefix}-account-menu`);
    await main.keyboard.press('Escape');

    // The notice window: hidden, its page showing and keeping nothing.
    for (const [label, page] of Object.entries({ notice: road.notice, overlay: road.overlay })) {
      seen[label] = found(await page.evaluate(() => [
        document.body.innerText,
        JSON.stringify(window.__ZARN_TRANSCRIPTION_NOTIFICATION ?? null),
        JSON.stringify(window.__ZARN_TRANSCRIPTION_TEXT ?? null),
      ].join('\n')), markers);
    }
    assert.deepEqual(seen, Object.fromEntries(Object.keys(seen).map((label) => [label, []])), 'what Grace finds of Ada');
    assert.equal(await road.notice.evaluate(() => document.visibilityState), 'hidden', 'the notice window is hidden');
    assert.deepEqual(found(JSON.stringify(await historyEntries(road)), markers), [], 'Ada\'s history rows');
    // No request of Grace's goes in Ada's team.
    const graceToken = road.account.liveTokens().at(-1);
    const inAdasTeam = road.account.requests.filter((request) => request.headers.authorization === `Bearer ${graceToken}` && request.headers['x-active-context'] === ADA_TEAM.key);
    assert.deepEqual(inAdasTeam.map((request) => request.path), []);
  }

  it('leaves Grace nothing of Ada when Ada signs out by hand', async () => {
    const text = 'Ada dictated the merger plan';
    await dictateCopied(text);
    await browseAsAda(text);
    await shot(main, 'ada-settings-advanced');
    await shot(road.notice, 'ada-copy-notice');
    await signOutByHand();
    await signIn(GRACE);
    await nothingOfAdaFor([...ADA_MARKERS, text, 'merger plan'], 'grace-after-sign-out');
  });

  it('leaves Grace nothing of Ada when the service signs Ada out with a 401 during a dictation', async () => {
    await signOutByHand();
    await signIn(ADA);
    const text = 'Ada dictated the quarterly figures';
    await dictateCopied(text);
    await browseAsAda(text);
    // The next dictation's upload meets a revoked session.
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ closeOn: 'connect' });
    road.account.respond('POST', '/api/v1/transcriptions', { status: 401, body: { error: 'unauthorized' } });
    try {
      await recordUntilRecording(road);
      await sleep(1200);
      await pressShortcut(road);
      await signedOutCard();
    } finally {
      road.account.respond('POST', '/api/v1/transcriptions', null);
    }
    await shot(main, 'ada-signed-out-by-401');
    await signIn(GRACE);
    await nothingOfAdaFor([...ADA_MARKERS, text, 'quarterly figures'], 'grace-after-401');
  });
});
