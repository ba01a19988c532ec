// Faults a user meets, in the real program signed in against the account double with a spoken
// sentence to dictate: a damaged organisation context in localStorage, an account answer that
// lacks a field its page reads, a service that accepts a request and never answers, store files
// damaged while the program was not running, and a disk that fills during a dictation. None of
// them leaves the user stuck: a page shows its own error while the rest goes on, a request gives
// up after its time limit, a damaged value is dropped and a damaged file is kept aside for the
// user while a fresh one takes over, and a dictation whose file could not be kept is delivered
// from the audio it streamed.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  clearFlow,
  flow,
  flowTypes,
  FIELD_TEXT,
  fieldText,
  historyEntries,
  mainAlert,
  noticeText,
  MAIN_URL,
  prepareField,
  pressShortcut,
  recordUntilRecording,
  skip,
  startDictationRoad,
  startRecordingIntoField,
  stopDictationRoad,
  watchDictations,
} from './dictationRoad.mjs';
import { invoke, programPath, sleep, waitFor } from './harness.mjs';
import { openPage, waitForContent } from './pageNav.mjs';

const RELAY_TEXT = 'Nothing stopped this dictation';
// What the account double's batch transcription answers.
const UPLOAD_TEXT = 'hello from the account double';
const EMAIL = 'ada@example.test';
const SIGNED_IN = 'nav[aria-label="Primary navigation"]';
const PAGE_FAILED = 'This page ran into a problem and cannot be shown.';
const VOICE_USAGE = '/api/v1/voice-usage/me';
const TRANSCRIPTIONS = '/api/v1/transcriptions';
// More than the six connections a page keeps to one host.
const DICTATIONS_WITHOUT_VOICE_USAGE = 7;
// Mounting a small file system needs root; elsewhere the full-disk check is skipped.
const CAN_MOUNT = process.getuid() === 0;
const SMALL_DISK = '8m';

// The bytes of every file under `folder`.
function folderBytes(folder) {
  let bytes = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) bytes += folderBytes(full);
    else if (entry.isFile()) bytes += fs.statSync(full).size;
  }
  return bytes;
}

describe('faults', { timeout: 640000, skip }, () => {
  let road;
  const main = () => road.main;
  const requestsTo = (pathname) => road.account.requests.filter((r) => r.pathname === pathname);
  const screenshot = (name) => main().screenshot({ path: path.join(road.session.outputDir, `${name}.png`) });
  const bodyText = () => main().evaluate(() => document.body.innerText);
  const dataFile = (name) => path.join(road.session.env.XDG_DATA_HOME, 'com.zarn.voice', name);
  const recordingsFolder = () => dataFile('recordings');

  async function reloadSignedIn() {
    await main().reload();
    await main().waitForSelector(SIGNED_IN, { timeout: 30000 });
    await watchDictations(road);
  }

  // Starts the program again as `name` in a mount namespace of its own, which only this launch
  // sees: the sh `script` mounts what it needs, given `paths` as "$0", "$1"…, and runs the
  // program, the argument after them. Answers once the page is signed in and has asked for the
  // voice usage, which says that dictations stream.
  async function launchWithOwnMounts(name, script, paths) {
    const askedBefore = requestsTo(VOICE_USAGE).length;
    road.app = await road.session.launch({
      name,
      env: { ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL: '1' },
      program: 'unshare',
      args: ['-m', '--propagation', 'private', 'sh', '-c', script, ...paths, programPath()],
    });
    await road.app.connect();
    road.main = await road.app.page(MAIN_URL);
    road.overlay = await road.app.page((url) => url.endsWith('#recording-overlay'));
    road.notice = await road.app.page((url) => url.endsWith('#transcription-notification'));
    await main().waitForSelector(SIGNED_IN, { timeout: 30000 });
    await watchDictations(road);
    await waitFor('the voice usage', () => requestsTo(VOICE_USAGE).length > askedBefore);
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

  it('delivers the relay\'s text when the disk fills during a dictation, and says the recording could not be saved', { skip: !CAN_MOUNT && 'mounting a small file system needs root' }, async () => {
    // Started again with its recordings folder on a small file system of its own, which only
    // this launch sees (a mount namespace of its own).
    await road.app.browser.disconnect();
    process.kill(-road.app.pid, 'SIGTERM');
    await road.app.waitForExit();
    fs.mkdirSync(recordingsFolder(), { recursive: true, mode: 0o700 });
    await launchWithOwnMounts('app-small-disk', `mount -t tmpfs -o size=${SMALL_DISK},mode=700 tmpfs "$0" && exec "$1"`, [recordingsFolder()]);
    // The program's own view of its recordings folder: the small file system.
    const recordings = `/proc/${road.app.pid}/root${recordingsFolder()}`;
    const filler = path.join(recordings, 'filler');
    const text = 'Kept from the stream';
    try {
      await startRecordingIntoField(road, text);
      await sleep(1500);
      // Everything that is left, in one write that the full disk cuts short.
      assert.throws(() => fs.writeFileSync(filler, Buffer.alloc(16 * 1024 * 1024)), { code: 'ENOSPC' });
      await waitFor('the capture to meet the full disk', () => road.app.log().includes('No space left on device'));
      await sleep(1500);
      await pressShortcut(road);
      await waitFor(`"${text}" in the field`, () => fieldText(road) === `${FIELD_TEXT}${text}`, { timeoutMs: 30000 });
    } finally {
      fs.rmSync(filler, { force: true });
    }
    await waitFor('the notice', async () => (await noticeText(road)) === 'Recording not saved. Transcribing anyway.');
    await road.notice.screenshot({ path: path.join(road.session.outputDir, 'recording-not-saved-notice.png'), omitBackground: true });
    const alert = await mainAlert(road);
    assert.match(alert, /^!The recording could not be saved on this computer, so its audio is not kept; your words are still transcribed from the streamed audio\. Reason: .*No space left on device/);
    await road.main.$eval('[role="alert"]', (line) => line.scrollIntoView());
    await screenshot('recording-not-saved-alert');

    // The relay heard the whole dictation, the part after the disk filled too.
    const [relaySession] = road.relay.sessions;
    const streamedSeconds = relaySession.frames.reduce((sum, frame) => sum + frame.length, 0) / 2 / 16000;
    assert.ok(streamedSeconds > 2.5, `${streamedSeconds} s streamed`);
    assert.ok(relaySession.stop, 'the relay got the stop');
    // The text is in the history, without audio: there is none left.
    const entries = await waitFor('the history entry', async () => (await historyEntries(road)).filter((entry) => entry.text === text));
    assert.equal(entries.length, 1);
    const [entry] = entries;
    assert.deepEqual(await invoke(main(), 'get_dictation_audio_path', { entryId: entry.id }), { ok: true, value: null });
    assert.deepEqual(fs.readdirSync(recordings), []);
    // The text reaches the field before the paste's clipboard is given back and the paste ends.
    await waitFor('the paste to end', async () => (await flow(road)).some((e) => e.type === 'toggle-paste-succeeded'));
  });

  it('uploads the audio it streamed when the disk fills during a dictation and the relay fails at the stop', { skip: !CAN_MOUNT && 'mounting a small file system needs root' }, async () => {
    // The program of the check before, its recordings folder on the small file system.
    const recordings = `/proc/${road.app.pid}/root${recordingsFolder()}`;
    const filler = path.join(recordings, 'filler');
    const uploadsBefore = requestsTo(TRANSCRIPTIONS).length;
    const fullDiskLines = () => road.app.log().split('No space left on device').length;
    const linesBefore = fullDiskLines();
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ closeOn: 'stop' });
    try {
      await recordUntilRecording(road);
      await sleep(1500);
      assert.throws(() => fs.writeFileSync(filler, Buffer.alloc(16 * 1024 * 1024)), { code: 'ENOSPC' });
      await waitFor('the capture to meet the full disk', () => fullDiskLines() > linesBefore);
      await sleep(1500);
      await pressShortcut(road);
      await waitFor(`"${UPLOAD_TEXT}" in the field`, () => fieldText(road) === `${FIELD_TEXT}${UPLOAD_TEXT}`, { timeoutMs: 30000 });
    } finally {
      fs.rmSync(filler, { force: true });
    }
    // The upload carried the audio the recording streamed, the part after the disk filled too.
    const uploads = requestsTo(TRANSCRIPTIONS).slice(uploadsBefore);
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].headers['x-zarn-streaming-fallback-reason'], 'closed_before_final');
    const audio = uploads[0].body.parts.find((part) => part.name === 'audio').value;
    const uploadedSeconds = (audio.size - 44) / 2 / 16000;
    assert.ok(uploadedSeconds > 2.5, `${uploadedSeconds} s uploaded`);
    assert.equal(audio.bytes.subarray(0, 4).toString('latin1'), 'RIFF');
    assert.ok((await flowTypes(road)).includes('toggle-upload-kept-audio'));
    // The user was told that the recording could not be kept, never an operating system's error alone.
    const alert = await mainAlert(road);
    assert.match(alert, /^!The recording could not be saved on this computer/);
    assert.doesNotMatch(alert, /Failed to read recording file/);
    assert.equal(await noticeText(road), 'Recording not saved. Transcribing anyway.');
    assert.deepEqual(fs.readdirSync(recordings), []);
    await screenshot('kept-audio-uploaded');
  });

  it('says in the main alert that a text was not saved to History when the disk is full as it is stored', { skip: !CAN_MOUNT && 'mounting a small file system needs root' }, async () => {
    // Started again with its whole data folder on a small file system of its own (a copy of it),
    // which only this launch sees.
    await road.app.browser.disconnect();
    process.kill(-road.app.pid, 'SIGTERM');
    await road.app.waitForExit();
    const dataFolder = dataFile('.');
    const size = Math.ceil(folderBytes(dataFolder) / (1024 * 1024)) + 16;
    const copy = path.join(road.session.root, 'small-data-disk');
    fs.mkdirSync(copy, { mode: 0o700 });
    await launchWithOwnMounts('app-small-data-disk',
      `mount -t tmpfs -o size=${size}m,mode=700 tmpfs "$1" && cp -a "$0/." "$1/" && mount --bind "$1" "$0" && exec "$2"`,
      [dataFolder, copy]);
    const filler = `/proc/${road.app.pid}/root${dataFile('filler')}`;
    const text = 'Pasted but not kept';
    const historyBefore = (await historyEntries(road)).length;
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    // The text comes once the disk is full.
    road.relay.script({ finalText: text, finalDelayMs: 1500 });
    try {
      await recordUntilRecording(road);
      await sleep(1500);
      await pressShortcut(road);
      await waitFor('the relay to have the stop', () => road.relay.sessions[0]?.stop);
      assert.throws(() => fs.writeFileSync(filler, Buffer.alloc((size + 1) * 1024 * 1024)), { code: 'ENOSPC' });
      await waitFor(`"${text}" in the field`, () => fieldText(road) === `${FIELD_TEXT}${text}`, { timeoutMs: 30000 });
      await waitFor('the main alert', async () => /^!Your last text was not saved to History\. Reason: .+/.test(await mainAlert(road)));
    } finally {
      fs.rmSync(filler, { force: true });
    }
    const alert = await mainAlert(road);
    console.log(`the main alert: ${alert}`);
    await road.main.$eval('[role="alert"]', (line) => line.scrollIntoView());
    await screenshot('history-not-saved-alert');
    assert.equal((await historyEntries(road)).length, historyBefore);
    assert.ok((await flowTypes(road)).includes('toggle-history-not-saved'));
    // The next dictation, with room on the disk again, is kept and clears the alert.
    await dictate(RELAY_TEXT);
    await waitFor('the alert to clear', async () => (await mainAlert(road)) === '');
    await waitFor('the history entry', async () => (await historyEntries(road)).some((entry) => entry.text === RELAY_TEXT));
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
