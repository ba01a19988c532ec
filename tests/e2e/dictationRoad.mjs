// The dictation road for the end-to-end test and the latency benchmark: the real program under
// Xvfb signed in against the account double, a private PulseAudio playing a spoken sentence, the
// relay double, a window manager and a real Qt text field with a clipboard of several types.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { invoke, repoRoot, Session, sleep, testBuild, waitFor } from './harness.mjs';
import { crashPulse, FIFO_RATE, feedForever, speechFile, startPulse } from './pulse.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';
import { RELAY_DOUBLE_TEST_URL, startRelayDouble } from '../doubles/relay-double.mjs';

const execFileAsync = promisify(execFile);
export const MAIN_URL = 'zarn://localhost/index.html';
export const FIELD_TEXT = 'Dear team, ';
const HISTORY_DB = 'sqlite:zarn-history.db';
// What the user had copied before dictating: three types, each of which must come back.
export const CLIPBOARD = {
  UTF8_STRING: 'copied earlier',
  'text/html': '<b>copied</b> earlier',
  'application/x-zarn-test': 'private bytes',
};

export const accountUrl = process.env.ZARN_UI_API_BASE_URL ?? '';
export const skip = /^http:\/\/127\.0\.0\.1:\d+$/.test(accountUrl)
  ? false
  : 'the program was not built against a local account service (configure with -DZARN_UI_API_BASE_URL=http://127.0.0.1:13388)';

function textFieldProgram() {
  return process.env.ZARN_TEXT_FIELD_PROGRAM ?? path.join(testBuild, 'tests', 'paste', 'zarn_text_field');
}

// The same field in GTK 3, which is on the accessibility bus without being asked.
const GTK_TEXT_FIELD = path.join(repoRoot, 'tests', 'e2e', 'gtk_text_field.py');

function clipboardOwnerProgram() {
  return process.env.ZARN_CLIPBOARD_OWNER_PROGRAM ?? path.join(testBuild, 'tests', 'paste', 'zarn_clipboard_owner');
}

// Each microphone is a pipe source playing the sentence, silenced while its flag file exists.
function feedMicrophone(session, source, fifo, speech) {
  const silenceFlag = path.join(session.root, `${source}.silent`);
  feedForever(session, source, fifo, speech, silenceFlag);
  return {
    silence: () => fs.writeFileSync(silenceFlag, ''),
    speak: () => fs.rmSync(silenceFlag, { force: true }),
  };
}

// A private desktop for the road: its X server, session bus and window manager, and `road.x11`
// to run an X client there. Answers the session.
export async function startRoadDesktop(road, name) {
  const session = await new Session(name).start();
  road.session = session;
  await session.startBus();
  const openbox = spawn('openbox', ['--sm-disable'], { env: session.baseEnv(), stdio: 'ignore', detached: true });
  session.children.push(openbox);
  road.x11 = async (command, args) => (await execFileAsync(command, args, { env: session.baseEnv(), encoding: 'latin1' })).stdout;
  await waitFor('the window manager', async () => (await road.x11('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'));
  return session;
}

// `secondMicrophone`: a second source, "mic2", after the default one (road.secondMicrophone).
// `gtkField`: the text field is a GTK one instead of a Qt one. `road.field` is its process.
export async function startDictationRoad(name, options = {}) {
  const road = {};
  try {
    await layRoad(road, name, options);
    return road;
  } catch (error) {
    // The caller never gets this road to stop: what was started of it ends here, so that a start
    // that fails leaves no X server, sound server or temporary folder behind.
    await stopDictationRoad(road);
    throw error;
  }
}

async function layRoad(road, name, { secondMicrophone = false, gtkField = false }) {
  road.account = await startAccountDouble({ port: Number(new URL(accountUrl).port) });
  road.relay = await startRelayDouble({ port: Number(new URL(RELAY_DOUBLE_TEST_URL).port) });
  const session = await startRoadDesktop(road, name);
  const fifos = await startPulse(session, secondMicrophone ? ['mic', 'mic2'] : ['mic']);
  const speech = speechFile(session);
  road.speech = speech;
  road.microphone = feedMicrophone(session, 'mic', fifos.mic, speech);
  if (secondMicrophone) road.secondMicrophone = feedMicrophone(session, 'mic2', fifos.mic2, speech);

  // The double-Escape cancel counts only keys a person typed; this test's keys come through XTest.
  road.app = await session.launch({ env: { ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL: '1' } });
  await road.app.connect();
  const main = await road.app.page(MAIN_URL);
  road.main = main;
  // Past the onboarding, with a session the account double accepts, as an earlier run leaves them.
  const token = road.account.issueToken('ada@example.test');
  road.token = token;
  const stores = [
    ['onboarding-store.json', 'permissions-onboarding-completed', true],
    ['onboarding-wizard-store.json', 'wizard-onboarding-completed', true],
    ['auth-store.json', 'auth-session', { user: { id: 1, email: 'ada@example.test' }, token: { type: 'bearer', value: token } }],
  ];
  for (const [file, key, value] of stores) {
    const rid = await invoke(main, 'plugin:store|load', { path: file });
    assert.equal((await invoke(main, 'plugin:store|set', { rid: rid.value, key, value })).ok, true);
  }
  // An earlier run has taken the account's default mode already: the shortcut stays the trigger.
  await main.evaluate(() => window.localStorage.removeItem('zarn-voice.remote-default-mode-pending'));
  await main.reload();
  await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 30000 });
  await watchDictations(road);
  await waitFor('the voice usage', () => road.account.requests.some((r) => r.pathname === '/api/v1/voice-usage/me'));
  road.overlay = await road.app.page((url) => url.endsWith('#recording-overlay'));
  road.notice = await road.app.page((url) => url.endsWith('#transcription-notification'));
  road.recordings = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice', 'recordings');

  await openTextField(road, FIELD_TEXT, { gtk: gtkField });
}

// The text field a dictation goes into, holding `text` with the caret at its end, readable over
// AT-SPI on the program's bus (a field the program cannot read gets no paste: the text is
// copied instead). Its text lands in `road.report` on every change; `road.field` is its process
// and `road.fieldWindow` its window. `gtk`: the GTK field instead of the Qt one.
export async function openTextField(road, text, { gtk = false } = {}) {
  road.report = path.join(road.session.root, 'field.txt');
  const field = await startTextField(road, { gtk, text, report: road.report });
  road.field = field.process;
  road.fieldWindow = field.window;
}

// Starts a window with one text field holding `text`, the caret at its end, in the road's session
// (`report`: the file that receives the field's text on every change). `gtk`: the GTK field
// instead of the Qt one; with `multiline`, a GTK text view. Answers the field's process, its X11
// window and its report file.
export async function startTextField(road, { gtk = false, multiline = false, text, report }) {
  const [program, ...args] = gtk
    ? ['/usr/bin/python3', GTK_TEXT_FIELD, '--text', text, ...(multiline ? ['--multiline'] : [])]
    : [textFieldProgram(), '--text', text, '--caret', String(text.length)];
  const field = spawn(program, [...args, '--report', report], {
    env: road.session.baseEnv({ QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' }),
    stdio: 'ignore',
    detached: true,
  });
  road.session.children.push(field);
  const title = gtk ? (multiline ? 'gtk text view' : 'gtk text field') : 'text field';
  const window = await waitFor('the text field window', async () => {
    const found = await road.x11('xdotool', ['search', '--name', `^${title}$`]).catch(() => '');
    return found.trim().split('\n').filter(Boolean)[0];
  });
  return { process: field, window, report };
}

// The recording-flow trail, with the page's clock, for the checks and the latency figures.
// The PCM frames the native half handed the page, to compare with what reached the relay.
// Again after each load of the main page.
export async function watchDictations(road) {
  await road.main.evaluate(async () => {
    window.__flow = [];
    window.__frames = [];
    window.__releases = [];
    window.addEventListener('zarn-recording-flow-event', (event) => window.__flow.push(event.detail));
    await window.__ZARN_IPC__.listen('audio-pcm-frame', (event) => window.__frames.push({ ...event.payload, at: Date.now() }));
    window.__presses = [];
    // Heard after the dictation controller, which listened first: it has acted on each one.
    for (const name of ['recording-released', 'recording-formatted-released']) {
      await window.__ZARN_IPC__.listen(name, (event) => window.__releases.push(event.payload));
    }
    for (const name of ['recording-toggle-requested', 'recording-formatted-toggle-requested']) {
      await window.__ZARN_IPC__.listen(name, (event) => window.__presses.push(event.payload));
    }
    await window.__ZARN_IPC__.listen('recording-toggle-requested', () => {
      const end = performance.now() + (window.__busyAfterNextPress ?? 0);
      window.__busyAfterNextPress = 0;
      while (performance.now() < end);
    });
  });
}

// Ends the sound server as a crash would. Answers the function that starts it again, with the
// microphone speaking the same sentence.
export async function crashSoundServer(road) {
  await crashPulse(road.session);
  return async () => {
    const { mic } = await startPulse(road.session, ['mic']);
    road.microphone = feedMicrophone(road.session, 'mic', mic, road.speech);
  };
}

// Takes the microphone away, as if unplugged: no input device is left. Answers the function that
// plugs a new one of the same name in, speaking the same sentence.
export async function unplugMicrophone(road) {
  await road.x11('pactl', ['unload-module', 'module-pipe-source']);
  return async () => {
    const fifo = path.join(road.session.root, `mic-${Date.now()}.fifo`);
    await road.x11('pactl', ['load-module', 'module-pipe-source', 'source_name=mic', `file=${fifo}`, 'format=s16le', `rate=${FIFO_RATE}`, 'channels=1']);
    road.microphone = feedMicrophone(road.session, 'mic', fifo, road.speech);
  };
}

// The main window's alert line ('' when it shows nothing) and the text of the notice window.
export const mainAlert = (road) => road.main.evaluate(() => document.querySelector('[role="alert"]')?.textContent ?? '');
export const noticeText = (road) => road.notice.evaluate(() => document.querySelector('.sw-text')?.textContent ?? '');

// Whatever the field holds now ('' before its first change); `field`: another field than the
// road's own (as startTextField answers it).
export function fieldText(road, field = { report: road.report }) {
  return fs.existsSync(field.report) ? fs.readFileSync(field.report, 'utf8') : '';
}

// The field in front and focused, holding FIELD_TEXT, with CLIPBOARD on the clipboard; `field`:
// another field than the road's own.
export async function prepareField(road, field = { window: road.fieldWindow, report: road.report }) {
  const { session } = road;
  await road.x11('xdotool', ['windowactivate', '--sync', field.window]);
  await road.x11('xdotool', ['key', 'ctrl+a', 'BackSpace']);
  await road.x11('xdotool', ['type', FIELD_TEXT]);
  await waitFor('the field text', () => fieldText(road, field) === FIELD_TEXT);
  const args = [];
  for (const [type, content] of Object.entries(CLIPBOARD)) {
    const file = path.join(session.root, `clip-${type.replace(/\W/g, '_')}`);
    fs.writeFileSync(file, content);
    args.push(type, file);
  }
  const owner = spawn(clipboardOwnerProgram(), args, { env: session.baseEnv(), stdio: ['ignore', 'pipe', 'inherit'], detached: true });
  session.children.push(owner);
  await new Promise((resolve, reject) => {
    owner.stdout.once('data', resolve);
    owner.once('exit', (code) => reject(new Error(`the clipboard owner ended with ${code}`)));
  });
}

export async function clipboardContents(road) {
  const contents = {};
  for (const type of Object.keys(CLIPBOARD)) {
    contents[type] = await road.x11('xclip', ['-selection', 'clipboard', '-o', '-t', type]).catch((error) => `(failed: ${error.message})`);
  }
  return contents;
}

// The shortcut handler drops a press whose keys went down 399 ms or less after the previous
// press's, as a person's double press: presses of one check, or of two checks in a row, keep
// further apart.
const SHORTCUT_DEBOUNCE_MS = 399;
// How long a person's tap keeps the keys down, and a hold-to-talk.
export const TAP_MS = 120;
export const HOLD_MS = 1500;
let lastKeysDownBy = 0;
// Presses the trigger as a person does: the keys down, `holdMs` later up; answers once they are
// up. `keys`: the trigger as xdotool names it, when a test has set another one. A person's
// keyboard keeps its timing on a loaded machine: the stand-in runs at a high priority where it
// may (nice only warns where it may not). The next press is spaced from when this one's keys
// went down at the latest (`holdMs` before the stand-in ended), not from when it was started: on
// a busy machine the stand-in may take a while to put its keys down, and a next press spaced
// from its start could put its own down too soon after.
export async function pressShortcut(road, keys = 'ctrl+shift+space', { holdMs = TAP_MS } = {}) {
  const wait = lastKeysDownBy + SHORTCUT_DEBOUNCE_MS + 100 - Date.now();
  if (wait > 0) await sleep(wait);
  try {
    await road.x11('nice', ['-n', '-15', 'xdotool', 'keydown', keys, 'sleep', String(holdMs / 1000), 'keyup', keys]);
  } finally {
    lastKeysDownBy = Date.now() - holdMs;
  }
}

// The main page's own thread kept busy for `ms` right after it has heard the next press of the
// shortcut, as a page on a loaded machine may be: the release then reaches it late.
export const busyAfterNextPress = (road, ms) => road.main.evaluate((busyMs) => { window.__busyAfterNextPress = busyMs; }, ms);
export const flow = (road) => road.main.evaluate(() => window.__flow);
export const flowTypes = async (road) => (await flow(road)).map((entry) => entry.type);
export const clearFlow = (road) => road.main.evaluate(() => {
  window.__flow.length = 0;
  window.__frames.length = 0;
  // Only the road's own watch keeps them (watchDictations).
  window.__releases?.splice(0);
  window.__presses?.splice(0);
});
// How many hotkey releases the page has heard since the flow was cleared.
export const releasesHeard = (road) => road.main.evaluate(() => window.__releases.length);
// How long the first press heard since the flow was cleared was held, by the keys' own times
// (null when the events carry none).
export const firstKeyHoldMs = (road) => road.main.evaluate(() => {
  const [press] = window.__presses;
  const [release] = window.__releases;
  if (typeof press?.keyTimeMs !== 'number' || typeof release?.keyTimeMs !== 'number') return null;
  return (release.keyTimeMs - press.keyTimeMs + 2 ** 32) % 2 ** 32;
});
// The lines in which the deliveries said what became of their texts (pasted, or copied and why).
export const deliveryDecisions = async (road) =>
  (await flow(road)).filter((entry) => entry.type === 'toggle-delivery-decided').map((entry) => entry.details);
export const framesSent = async (road) => (await road.main.evaluate(() => window.__frames)).map((frame) => Buffer.from(frame.data, 'base64'));
// Whether the first frame of the last recording reached the page before its start had answered.
export const firstFrameBeforeStartAnswer = (road) => road.main.evaluate(() => {
  const started = window.__flow.find((entry) => entry.type === 'recording-started');
  return window.__frames.length > 0 && started !== undefined && window.__frames[0].at < started.timestamp;
});
export const recordingFiles = (road) => (fs.existsSync(road.recordings) ? fs.readdirSync(road.recordings) : []);
export const idle = (road, timeoutMs = 30000) => waitFor('the dictation to end', async () => {
  const types = await flowTypes(road);
  return types.includes('toggle-paste-succeeded') || types.includes('toggle-copy-succeeded')
    || types.includes('toggle-local-silence-notice') || types.includes('recording-cancelled')
    || types.includes('toggle-transcription-failed');
}, { timeoutMs });

export async function historyEntries(road) {
  const answer = await invoke(road.main, 'plugin:sql|select', { db: HISTORY_DB, query: 'SELECT id, text FROM transcription_history', values: [] });
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
}

export async function recordUntilRecording(road, keys = undefined) {
  await pressShortcut(road, keys);
  try {
    await waitFor('the recording to start', async () => (await flowTypes(road)).includes('power-profile-session-started'), { timeoutMs: 15000 });
  } catch (error) {
    throw new Error(`${error.message}\n${await whyNoStart(road)}`);
  }
}

// What a start that never came leaves to see: the presses the page heard since the flow was
// cleared, its flow, and the presses the program dropped as too close to the one before.
async function whyNoStart(road) {
  const heard = await road.main.evaluate(() => window.__presses.length).catch((error) => `unknown (${error.message})`);
  const types = await flowTypes(road).catch((error) => [`unknown (${error.message})`]);
  const dropped = (road.app?.log() ?? '').split('\n').filter((line) => line.includes('Debounced shortcut toggle'));
  return `presses heard: ${heard}; flow: ${types.join(',') || '(empty)'}; presses dropped in the whole run: ${dropped.length ? dropped.join(' | ') : 'none'}`;
}

// The field prepared and a recording running into it, the relay set to answer `finalText`.
export async function startRecordingIntoField(road, finalText) {
  await prepareField(road);
  await clearFlow(road);
  road.relay.reset();
  road.relay.script({ finalText });
  await recordUntilRecording(road);
}

// Ends whatever of the road was started.
export async function stopDictationRoad(road) {
  await road?.session?.stop();
  await road?.relay?.stop();
  await road?.account?.stop();
}

// The two kinds of trigger: the shortcut, a key grab that takes the keyboard from the focused
// window while it is down, and Right Control, which the keyboard hook watches without a grab.
export const SHORTCUT_TRIGGER = { name: 'Ctrl+Shift+Space', keys: 'ctrl+shift+space', releases: true };
export const RIGHT_CONTROL_TRIGGER = { name: 'Right Control', keys: 'Control_R', releases: false };

// Gives the formatted dictation another trigger on the native side (the page's saved settings
// stay as they are).
export async function setFormattedTrigger(road, trigger, shortcut) {
  const answer = await invoke(road.main, 'set_action_trigger', { actionId: 'recording_formatted', recordingTrigger: trigger, shortcut });
  assert.equal(answer.ok, true, answer.error);
}

const recordingStarted = async (road) => (await flowTypes(road)).includes('power-profile-session-started');

// One dictation into `field` (as startTextField answers it) by `trigger`, tapped or held ('tap'
// or 'hold'), the relay answering `text`; answers what became of it. A held shortcut records
// while held; Right Control has no release, so after its hold a tap stops. `busyPage`: the page
// is busy for 600 ms once it has heard the first press, so that its release reaches it late.
export async function dictateOnce(road, field, trigger, action, text, { busyPage = false } = {}) {
  await prepareField(road, field);
  await clearFlow(road);
  road.relay.reset();
  road.relay.script({ finalText: text });
  const heldToTalk = action === 'hold' && trigger.releases;
  if (busyPage) await busyAfterNextPress(road, 600);
  await pressShortcut(road, trigger.keys, { holdMs: action === 'hold' ? HOLD_MS : TAP_MS });
  await waitFor('the recording to start', () => recordingStarted(road), { timeoutMs: 15000 });
  let takenAsHold = false;
  if (!heldToTalk) {
    // The start's own release, once heard, has left the recording running.
    if (trigger.releases) await waitFor('the release', async () => (await releasesHeard(road)) > 0);
    takenAsHold = (await flowTypes(road)).includes('toggle-stop-recording');
    if (!takenAsHold) {
      await sleep(1200);
      await pressShortcut(road, trigger.keys);
    }
  }
  await idle(road);
  const types = await flowTypes(road);
  const expected = `${FIELD_TEXT}${text}`;
  const inField = types.includes('toggle-paste-succeeded')
    && await waitFor('the text in the field', () => fieldText(road, field) === expected, { timeoutMs: 5000 }).catch(() => false);
  const [session] = road.relay.sessions;
  return {
    keyHoldMs: await firstKeyHoldMs(road),
    takenAsHold,
    pastedOnce: inField && types.filter((type) => type === 'toggle-paste-started').length === 1,
    copied: types.includes('toggle-copy-started'),
    decisions: await deliveryDecisions(road),
    startContext: /^Dear team,\s*$/.test(session?.start?.contextText ?? ''),
    stopContext: /^Dear team,\s*$/.test(session?.stop?.contextBefore ?? ''),
  };
}

// The program's log lines in which a paste's keys waited for the user's keys to come up.
export const pasteKeyWaitLines = (road) =>
  road.app.log().split('\n').filter((line) => /\[app_lib::clipboard\].*(waited \d+ ms for the user's keys|keys were still down)/.test(line));

// Resolves, with the page's clock, once the page has `count` finished texts since the flow was
// cleared: heard in the page itself, so that the next press can follow the text as closely as a
// person's does.
const textArrived = (road, count) => road.main.evaluate((wanted) => new Promise((resolve) => {
  const done = () => window.__flow.filter((entry) => entry.type === 'toggle-transcription-complete').length >= wanted;
  if (done()) return resolve(Date.now());
  const heard = () => {
    if (!done()) return;
    window.removeEventListener('zarn-recording-flow-event', heard);
    resolve(Date.now());
  };
  window.addEventListener('zarn-recording-flow-event', heard);
}), count);

// Whoever dictates sentence after sentence: `count` dictations into `field` (as startTextField
// answers it) by `trigger`, each tapped, the next one's press 100–200 ms after the text before it
// arrived, so that it meets that text's paste. Answers the delivery decisions, how many were
// pasted, whether the field holds exactly the pasted texts once each in order, and the delays
// between each text and the next press.
export async function dictateBackToBack(road, field, trigger, count) {
  await prepareField(road, field);
  await clearFlow(road);
  road.relay.reset();
  // The text comes a moment after the stop, so that the next press is no double press of it.
  road.relay.script({ finalText: (n) => `Take ${n}.`, finalDelayMs: 500 });
  const recordings = async () => (await flowTypes(road)).filter((type) => type === 'recording-started').length;
  const pressDelays = [];
  await pressShortcut(road, trigger.keys);
  for (let n = 1; n <= count; n += 1) {
    await waitFor(`recording ${n}`, async () => (await recordings()) === n, { timeoutMs: 15000 });
    await sleep(1200);
    await pressShortcut(road, trigger.keys);
    const arrivedAt = await textArrived(road, n);
    if (n === count) break;
    await sleep(arrivedAt + 100 + Math.random() * 100 - Date.now());
    pressDelays.push(Date.now() - arrivedAt);
    await pressShortcut(road, trigger.keys);
  }
  await waitFor('every text delivered', async () => (await deliveryDecisions(road)).length === count, { timeoutMs: 30000 });
  const decisions = await deliveryDecisions(road);
  const pasted = decisions.filter((decision) => decision.outcome === 'pasted').length;
  const texts = Array.from({ length: count }, (_, i) => `Take ${i + 1}.`);
  const inField = () => {
    const taken = texts.filter((text) => fieldText(road, field).includes(text));
    return taken.length === pasted && fieldText(road, field) === `${FIELD_TEXT}${taken.join('')}`;
  };
  const fieldHoldsThePasted = await waitFor('the pasted texts in the field', inField, { timeoutMs: 5000 }).catch(() => false);
  return { decisions, pasted, fieldHoldsThePasted, pressDelays };
}
