// Faults a user meets, in the real program signed in against the account double with a spoken
// sentence to dictate: a damaged organisation context in localStorage, an account answer that
// lacks a field its page reads, a service that accepts a request and never answers, and store
// files damaged while the program was not running. None of them leaves the user stuck: a page
// shows its own error while the rest goes on, a request gives up after its time limit, a damaged
// value is dropped and a damaged file is kept aside for the user while a fresh one takes over.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  FIELD_TEXT,
  fieldText,
  MAIN_URL,
  pressShortcut,
  skip,
  startDictationRoad,
  startRecordingIntoField,
  stopDictationRoad,
  watchDictations,
} from './dictationRoad.mjs';
import { sleep, waitFor } from './harness.mjs';
import { openPage, waitForContent } from './pageNav.mjs';

const RELAY_TEXT = 'Nothing stopped this dictation';
// What the account double's batch transcription answers.
const UPLOAD_TEXT = 'hello from the account double';
const EMAIL = 'ada@example.test';
const SIGNED_IN = 'nav[aria-label="Primary navigation"]';
const PAGE_FAILED = 'This page ran into a problem and cannot be shown.';
const VOICE_USAGE = '/api/v1/voice-usage/me';
// More than the six connections a page keeps to one host.
const DICTATIONS_WITHOUT_VOICE_USAGE = 7;

describe('faults', { timeout: 460000, skip }, () => {
  let road;
  const main = () => road.main;
  const requestsTo = (pathname) => road.account.requests.filter((r) => r.pathname === pathname);
  const screenshot = (name) => main().screenshot({ path: path.join(road.session.outputDir, `${name}.png`) });
  const bodyText = () => main().evaluate(() => document.body.innerText);
  const dataFile = (name) => path.join(road.session.env.XDG_DATA_HOME, 'com.zarn.voice', name);

  async function reloadSignedIn() {
    await main().reload();
    await main().waitForSelector(SIGNED_IN, { timeout: 30000 });
    await watchDictations(road);
  }

  // One dictation into the field; waits until `expected` follows the field's text.
  async function dictate(expected) {
    await startRecordingIntoField(road, RELAY_TEXT);
    await sleep(2000);
    await pressShortcut(road);
    await waitFor(`"${expected}" in the field`, () => fieldText(road) === `${FIELD_TEXT}${expected}`, { timeoutMs: 30000 });
  }

  before(async () => {
    road = await startDictationRoad('faults');
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  it('drops a stored organisation context that no request could carry, and dictates', async () => {
    // Not a header value: a blank, a letter outside Latin-1 and a line break.
    await main().evaluate(() => window.localStorage.setItem('zarn.activeCtx', 'team \u2603\n'));
    road.account.reset();
    try {
      await reloadSignedIn();
      await dictate(RELAY_TEXT);
      assert.equal(await main().evaluate(() => window.localStorage.getItem('zarn.activeCtx')), null);
      assert.ok(requestsTo(VOICE_USAGE).length > 0, 'the voice usage was asked for');
      for (const request of road.account.requests) assert.equal(request.headers['x-active-context'], undefined, request.path);
    } finally {
      await main().evaluate(() => window.localStorage.removeItem('zarn.activeCtx'));
    }
  });

  it('shows a page\'s error in that page, for an answer without the streak or a fault while it renders, while the other pages and dictation go on', async () => {
    road.account.respond('GET', '/api/v1/overview', { omit: ['streak'] });
    try {
      await reloadSignedIn();
      await waitForContent(main(), 'the overview\'s error', 'Couldn\'t load your overview. Please try again.');
      await screenshot('overview-without-streak');
      await openPage(main(), 'History');
      await waitForContent(main(), 'the history page', 'Keep history');

      // A fault of the page's own code: its date line cannot be formatted.
      road.account.reset();
      await main().evaluate(() => {
        window.Intl.DateTimeFormat = function brokenDateFormat() {
          throw new TypeError('date formatting is broken');
        };
      });
      await openPage(main(), 'Overview');
      await waitForContent(main(), 'the overview\'s failure', PAGE_FAILED);
      await screenshot('overview-page-failed');
      await openPage(main(), 'Settings');
      await waitForContent(main(), 'the settings page', 'Voice Input');
      await dictate(RELAY_TEXT);
      await openPage(main(), 'Overview');
      await waitForContent(main(), 'the overview\'s failure again', PAGE_FAILED);
    } finally {
      road.account.reset();
    }
  });

  it('dictates again and again while the voice usage is asked for and never answered', async () => {
    road.account.respond('GET', VOICE_USAGE, { stall: true });
    try {
      await reloadSignedIn();
      await waitFor('the voice usage request', () => requestsTo(VOICE_USAGE).length > 0);
      // Each delivered dictation asks for the voice usage again; the page has only a few
      // connections to the service, which unanswered requests must not use up.
      for (let i = 0; i < DICTATIONS_WITHOUT_VOICE_USAGE; i++) {
        // Without the account's word on streaming, the recording is uploaded.
        await dictate(UPLOAD_TEXT);
      }
      assert.equal(requestsTo('/api/v1/transcriptions').length, DICTATIONS_WITHOUT_VOICE_USAGE);
      await waitFor('at most one unanswered request left open', () => road.account.openStalledRequests() <= 1);
    } finally {
      road.account.reset();
    }
  });

  it('gets past "Loading session..." with the stored session when the session check is never answered', async () => {
    road.account.respond('GET', '/api/v1/auth/me', { stall: true });
    try {
      await main().reload();
      await waitFor('the session check', () => requestsTo('/api/v1/auth/me').length > 0);
      assert.match(await bodyText(), /Loading session\.\.\./);
      await screenshot('session-check-stalled');
      await main().waitForSelector(SIGNED_IN, { timeout: 45000 });
      await waitFor('the signed-in user', async () => (await bodyText()).includes(EMAIL));
      await sleep(1000);
      await screenshot('signed-in-without-session-check');
    } finally {
      road.account.reset();
    }
  });

  it('keeps damaged store files aside and lets the user finish the setup and sign in', async () => {
    // Damaged while the program was not running: the session cut short, the onboarding flags
    // cut short and overwritten with garbage.
    await road.app.browser.disconnect();
    process.kill(-road.app.pid, 'SIGTERM');
    await road.app.waitForExit();
    const damaged = {
      'auth-store.json': fs.readFileSync(dataFile('auth-store.json'), 'utf8').slice(0, 40),
      'onboarding-store.json': '{"permissions-onboarding-completed": tr',
      'onboarding-wizard-store.json': '\u0000\u0001garbage',
    };
    for (const [name, content] of Object.entries(damaged)) fs.writeFileSync(dataFile(name), content);

    road.app = await road.session.launch({ name: 'app-damaged', env: { ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL: '1' } });
    await road.app.connect();
    road.main = await road.app.page(MAIN_URL);
    // The flags are gone with their files: the wizard again, which the user can finish.
    await main().waitForSelector('.wz-root', { timeout: 30000 });
    await main().locator('button::-p-text(Skip guide)').click();
    await waitFor('the last step', () => main().evaluate(() => document.querySelector('.wz-primary')?.textContent.trim() === 'Enter ZARN Voice'));
    await main().locator('.wz-primary').click();
    await main().waitForSelector('input[type="email"]', { timeout: 20000 });
    assert.doesNotMatch(await bodyText(), /Couldn't finish setup/);

    // No session any more: the user signs in again.
    await main().type('input[type="email"]', EMAIL);
    await main().locator('button::-p-text(Send code)').click();
    await main().waitForSelector('input[inputmode="numeric"]', { timeout: 20000 });
    await main().type('input[inputmode="numeric"]', '123456');
    await main().locator('button::-p-text(Verify & sign in)').click();
    await main().waitForSelector(SIGNED_IN, { timeout: 20000 });
    await waitForContent(main(), 'the overview', '48,210');
    await screenshot('signed-in-after-damaged-stores');

    for (const [name, content] of Object.entries(damaged)) {
      assert.equal(fs.readFileSync(`${dataFile(name)}.damaged`, 'utf8'), content, `${name} kept aside`);
      assert.ok(road.app.log().includes(`Store file ${dataFile(name)} is damaged`), `${name}: the log says so`);
    }
    assert.equal(JSON.parse(fs.readFileSync(dataFile('onboarding-wizard-store.json'), 'utf8'))['wizard-onboarding-completed'], true);
  });
});
