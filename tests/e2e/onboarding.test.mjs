// A new user's first start: the real program on a fresh data folder shows the onboarding
// wizard first; walking its six steps through the page (the practice dictation spoken into a
// private PulseAudio, transcribed by the relay double) lands in the signed-out view, and a
// restart goes straight there.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { Session, sleep, waitFor } from './harness.mjs';
import { feedForever, speechFile, startPulse } from './pulse.mjs';
import { accountUrl, MAIN_URL, skip } from './dictationRoad.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';
import { RELAY_DOUBLE_TEST_URL, startRelayDouble } from '../doubles/relay-double.mjs';

const RELAY_TEXT = 'Sure, I will pick up milk and eggs on the way back.';
const TERM = 'Pangolin';

describe('onboarding', { timeout: 280000, skip }, () => {
  let session;
  let account;
  let relay;
  let app;
  let main;

  const text = () => main.evaluate(() => document.body.innerText);
  const waitForText = (what, needle, timeoutMs = 20000) => waitFor(what, async () => (await text()).includes(needle), { timeoutMs });
  const screenshot = (name) => main.screenshot({ path: path.join(session.outputDir, `${name}.png`) });
  const click = (label) => main.locator(`button::-p-text(${label})`).click();
  // The footer's primary button, once the step lets the user go on.
  async function next(label) {
    await waitFor(`"${label}" to be enabled`, () =>
      main.evaluate((wanted) => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === wanted && !b.disabled), label),
    );
    await click(label);
  }

  async function launch() {
    app = await session.launch({ name: `app-${session.children.length + 1}` });
    await app.connect();
    main = await app.page(MAIN_URL);
  }

  before(async () => {
    account = await startAccountDouble({ port: Number(new URL(accountUrl).port) });
    relay = await startRelayDouble({ port: Number(new URL(RELAY_DOUBLE_TEST_URL).port) });
    relay.script({ finalText: RELAY_TEXT });
    session = await new Session('onboarding').start();
    await session.startBus();
    const { mic } = await startPulse(session, ['mic']);
    feedForever(session, 'mic', mic, speechFile(session));
    await launch();
  });

  after(async () => {
    await session?.stop();
    await relay?.stop();
    await account?.stop();
  });

  it('walks a fresh data folder through the six steps into the signed-out view', async () => {
    await waitForText('the welcome step', 'Speak, and your thoughts become text');
    await screenshot('step-1-welcome');
    await next('Start setup');

    await waitForText('the permissions step', 'Grant microphone access');
    await screenshot('step-2-permissions');
    await next('Continue');

    await waitForText('the hotkey step', 'One action is all you need');
    await screenshot('step-3-hotkey');
    await next('Continue');

    await waitForText('the practice step', 'Now, do it yourself once');
    await click('Tap to start');
    await waitForText('the recording', 'Recording… tap again to insert');
    await sleep(3000);
    await click('Recording… tap again to insert');
    await waitForText('the relay\'s text', RELAY_TEXT, 30000);
    await screenshot('step-4-practice');
    // The demo speaks with the demo token, never a user's.
    const tokenRequests = account.requests.filter((r) => r.pathname === '/api/v1/voice-demo/token');
    assert.ok(tokenRequests.length >= 1, 'the demo token was asked for');
    assert.ok(account.requests.every((r) => r.headers.authorization === undefined), 'no request carried a user token');
    await next('Continue');

    await waitForText('the dictionary step', 'Add common names and terms to your dictionary');
    await main.type('input[aria-label^="Type a name or term"]', TERM);
    await main.locator('button[aria-label="Add"]').click();
    await waitForText('the added term', TERM);
    await screenshot('step-5-dictionary');
    await next('Add and continue');

    await waitForText('the done step', 'You\'re ready');
    await screenshot('step-6-done');
    await next('Enter ZARN Voice');
    await main.waitForSelector('input[type="email"]', { timeout: 20000 });
    await screenshot('signed-out-after-onboarding');
  });

  it('goes straight to the signed-out view after a restart', async () => {
    await app.browser.disconnect();
    process.kill(-app.pid, 'SIGTERM');
    await app.waitForExit();
    await launch();
    await main.waitForSelector('input[type="email"]', { timeout: 20000 });
    assert.ok(!(await text()).includes('Speak, and your thoughts become text'));
  });
});
