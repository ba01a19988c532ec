// What the History page costs a user as its history grows: the real program under Xvfb, signed in
// against the account double, on data folders of its own seeded with 100, 2,000 and 10,000 entries
// (30 days' retention, a tenth of them with kept audio). Each launch opens History from the
// Overview, scrolls its list, types the first search key, clears the search, leaves for the
// Dictionary page, then opens Settings and scrolls it to its end.
// Each time is taken in the page's own clock, from the input event (the click or the key, its
// event time; for a scroll, the moment the scroll was set) to the frame after the page showed the
// result: the moment a check run in every animation frame first saw it, plus the frame itself (a
// task queued in that animation frame runs once the frame is drawn).
// Launches take turns between the sizes (and the programs, with --against), each round in another
// order, so all see the same machine load. Printed: every figure's median with its spread, its
// ratio to the same figure with 100 entries, and the machine's load.
// Usage: node bench/history_page.mjs [rounds] [--against PROGRAM] [--stock-engine] [--sizes 100,2000,10000]
//   rounds          launches of each program for each size (default 5).
//   --against       another build of the application, launched in turn with it (a change's
//                   before and after on the same machine load).
//   --stock-engine  the application launched in turn once more with the script engine as it comes
//                   (without lite mode): given script-engine flags of a user's own, the program
//                   adds none of its own; the flag given only exposes the collector's function,
//                   by which the launch shows that the flags reached the engine.
//   Needs a build against the account double, as the end-to-end tests (ZARN_UI_API_BASE_URL, by
//   default http://127.0.0.1:13388, whose port must be free: run it in a network namespace of its
//   own as the end-to-end tests do, `unshare -n bash -c 'ip link set lo up && node bench/...'`).
//   ZARN_PROGRAM names the application (default build-test/src/zarn-voice).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

process.env.ZARN_UI_API_BASE_URL ??= 'http://127.0.0.1:13388';

const { invoke, programPath, Session, sleep, waitFor, wavBytes } = await import('../tests/e2e/harness.mjs');
const { startAccountDouble } = await import('../tests/doubles/account-double.mjs');
const { median } = await import('./statistics.mjs');

const MAIN_URL = 'zarn://localhost/index.html';
const HISTORY_DB = 'sqlite:zarn-history.db';
const EMAIL = 'ada@example.test';
// The search key: only the entries that name the place hold a capital Z.
const SEARCH_KEY = 'Z';
const PLACE = 'Zanzibar';

const options = process.argv.slice(2);
const valueOf = (flag) => {
  const at = options.indexOf(flag);
  return at >= 0 ? options[at + 1] : undefined;
};
const flagValues = new Set(['--against', '--sizes'].map((flag) => options.indexOf(flag) + 1).filter((at) => at > 0));
const rounds = Number(options.find((option, index) => /^\d+$/.test(option) && !flagValues.has(index)) ?? 5);
const sizes = (valueOf('--sizes') ?? '100,2000,10000').split(',').map(Number);
if (sizes[0] !== 100) throw new Error('--sizes: the first size is the one the others are compared with, 100');
const againstProgram = valueOf('--against') === undefined ? null : path.resolve(valueOf('--against'));
if (againstProgram !== null && !fs.existsSync(againstProgram)) throw new Error(`--against: program not found: ${againstProgram}`);

const STOCK_ENGINE = { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --js-flags=--expose-gc' };
const programs = [
  { name: 'application', program: programPath(), env: {} },
  ...(againstProgram === null ? [] : [{ name: 'other build', program: againstProgram, env: {} }]),
  ...(options.includes('--stock-engine') ? [{ name: 'stock script engine', program: programPath(), env: STOCK_ENGINE }] : []),
];

// --- the seeded history ---

const WORDS = ('the river morning meeting notes budget quarterly review draft letter client schedule '
  + 'project update please send summary before friday team agenda call follow up invoice design '
  + 'pangolin harbour garden window market coffee report answer question evening ticket train').split(' ');

// The same texts on every run: a small generator with a fixed seed. Lengths from a few words to
// several lines, so some rows fit one line and many are clamped.
function seededTexts(count) {
  let state = 12345;
  const random = () => (state = (state * 48271) % 2147483647) / 2147483647;
  return Array.from({ length: count }, (_, index) => {
    const words = Array.from({ length: 4 + Math.floor(random() * random() * 70) }, () => WORDS[Math.floor(random() * WORDS.length)]);
    if (index % 10 === 3) words.splice(Math.floor(words.length / 2), 0, PLACE);
    const sentence = words.join(' ');
    return `${sentence[0].toUpperCase()}${sentence.slice(1)}.`;
  });
}

const DAY_MS = 86_400_000;

async function sql(main, verb, query, values = []) {
  const answer = await invoke(main, `plugin:sql|${verb}`, { db: HISTORY_DB, query, values });
  if (!answer.ok) throw new Error(`${verb} failed: ${answer.error}`);
  return answer.value;
}

async function launchSignedIn(session, { program, env = {} }, name) {
  const app = await session.launch({ name, program, env });
  await app.connect(60000);
  const main = await app.page(MAIN_URL, 60000);
  return { app, main };
}

async function quit(app) {
  await app.browser.disconnect();
  process.kill(-app.pid, 'SIGTERM');
  await app.waitForExit(30000);
}

// A data folder holding `count` entries over the last 29 days (newest first, the newest a minute
// old), kept for 30 days, signed in and past the onboarding. Answers the session and the texts.
async function seededSession(count, double) {
  const session = await new Session(`bench-history-${count}`).start();
  const { app, main } = await launchSignedIn(session, programs[0], 'seed');
  const stores = [
    ['onboarding-store.json', 'permissions-onboarding-completed', true],
    ['onboarding-wizard-store.json', 'wizard-onboarding-completed', true],
    ['auth-store.json', 'auth-session', { user: { id: 1, email: EMAIL }, token: { type: 'bearer', value: double.issueToken(EMAIL) } }],
  ];
  for (const [file, key, value] of stores) {
    const rid = await invoke(main, 'plugin:store|load', { path: file });
    if (!(await invoke(main, 'plugin:store|set', { rid: rid.value, key, value })).ok) throw new Error(`store ${file} failed`);
  }
  await main.evaluate(() => window.localStorage.setItem('zarn-voice.history-retention-hours', '720'));
  if (!(await invoke(main, 'plugin:sql|load', { db: HISTORY_DB })).ok) throw new Error('the history database did not open');
  await sql(main, 'execute',
    'CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)');
  const texts = seededTexts(count);
  const now = Date.now();
  const ids = texts.map((_, index) => `bench-${String(index).padStart(5, '0')}`);
  const span = 29 * DAY_MS;
  for (let first = 0; first < count; first += 500) {
    const chunk = ids.slice(first, first + 500);
    const values = chunk.flatMap((id, offset) => {
      const index = first + offset;
      return [id, texts[index], new Date(now - 60_000 - Math.floor((index / count) * span)).toISOString()];
    });
    await sql(main, 'execute',
      `INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES ${chunk.map(() => '(?, ?, ?, NULL, NULL)').join(', ')}`,
      values);
  }
  const audioFolder = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice', 'dictation-audio');
  fs.mkdirSync(audioFolder, { recursive: true, mode: 0o700 });
  const wav = wavBytes();
  ids.forEach((id, index) => {
    if (index % 10 === 0) fs.writeFileSync(path.join(audioFolder, `${id}.wav`), wav, { mode: 0o600 });
  });
  await quit(app);
  return { session, texts };
}

// --- one launch ---

// The page's clock: the time of the last click or key, taken as the event was made.
function installClock() {
  window.__historyBench = {
    input: null,
    end: null,
    rowAtMiddle: () => {
      const area = document.querySelector('.fr-main').getBoundingClientRect();
      return document.elementFromPoint(area.left + area.width / 2, area.top + area.height / 2)?.closest('.hp-row') ?? null;
    },
  };
  for (const type of ['click', 'keydown']) {
    document.addEventListener(type, (event) => { window.__historyBench.input = event.timeStamp; }, true);
  }
}

// Checks `what` in every animation frame from now on; once it holds, the end is the moment the
// frame that shows it has been drawn.
function armCheck(what, arg) {
  const content = () => document.querySelector('.fr-content');
  const firstText = () => document.querySelector('.hp-text')?.textContent ?? null;
  const checks = {
    // The history's newest entry (or, with a search, its newest match) at the top of the list.
    firstRow: () => firstText() === arg,
    // Another history row than before the scroll under the middle of the list area.
    rowAtMiddle: () => {
      const { rowBefore } = window.__historyBench;
      const row = window.__historyBench.rowAtMiddle();
      return rowBefore !== undefined && row !== null && row !== rowBefore;
    },
    pageShown: () => !document.querySelector('.hp-page') && (content()?.innerText ?? '').includes(arg),
    scrolledToEnd: () => {
      const area = document.querySelector('.fr-main');
      return area.scrollTop > 0 && Math.abs(area.scrollTop + area.clientHeight - area.scrollHeight) <= 1;
    },
  };
  const check = checks[what];
  window.__historyBench.end = null;
  window.__historyBench.rowBefore = undefined;
  const poll = () => {
    if (check()) setTimeout(() => { window.__historyBench.end = performance.now(); }, 0);
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
}

async function measured(main, what, check, arg, act, { fromInput = true } = {}) {
  await main.evaluate(armCheck, check, arg);
  const setAt = await act();
  const end = await waitFor(what, () => main.evaluate(() => window.__historyBench.end), { timeoutMs: 180000, intervalMs: 20 });
  const start = fromInput ? await main.evaluate(() => window.__historyBench.input) : setAt;
  if (start === null) throw new Error(`${what}: no input event was seen`);
  return end - start;
}

async function navItem(main, label) {
  const handle = await main.evaluateHandle((wanted) =>
    [...document.querySelectorAll('nav .zk-nav-item')].find((button) => button.firstChild?.textContent === wanted), label);
  const element = handle.asElement();
  if (!element) throw new Error(`the sidebar offers no ${label}`);
  return element;
}

const FIGURES = [
  'History opened, rows shown',
  'History scrolled to its middle',
  'first search key',
  'search cleared, whole list back',
  'History left for Dictionary',
  'Settings opened',
  'Settings scrolled to its end',
];

async function oneLaunch(session, texts, program, name) {
  const { app, main } = await launchSignedIn(session, program, name);
  if (program.env.QTWEBENGINE_CHROMIUM_FLAGS && !(await main.evaluate(() => typeof window.gc === 'function'))) {
    throw new Error('the engine did not take the given script-engine flags');
  }
  try {
    await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: 60000 });
    // The overview's first loads and count-ups settle.
    await sleep(3000);
    await main.evaluate(installClock);
    const times = {};
    const firstMatch = texts.find((text) => text.includes(SEARCH_KEY));
    const history = await navItem(main, 'History');
    times[FIGURES[0]] = await measured(main, FIGURES[0], 'firstRow', texts[0], () => history.click());
    await sleep(1000);
    times[FIGURES[1]] = await measured(main, FIGURES[1], 'rowAtMiddle', null, () => main.evaluate(() => {
      const area = document.querySelector('.fr-main');
      window.__historyBench.rowBefore = window.__historyBench.rowAtMiddle();
      const at = performance.now();
      area.scrollTop = (area.scrollHeight - area.clientHeight) / 2;
      return at;
    }), { fromInput: false });
    await main.evaluate(() => { document.querySelector('.fr-main').scrollTop = 0; });
    await sleep(1000);
    await main.focus('input[aria-label="Search history"]');
    times[FIGURES[2]] = await measured(main, FIGURES[2], 'firstRow', firstMatch, () => main.keyboard.press(SEARCH_KEY));
    await sleep(1000);
    times[FIGURES[3]] = await measured(main, FIGURES[3], 'firstRow', texts[0], () => main.keyboard.press('Backspace'));
    await sleep(1000);
    const dictionary = await navItem(main, 'Dictionary');
    times[FIGURES[4]] = await measured(main, FIGURES[4], 'pageShown', 'Your dictionaries', () => dictionary.click());
    await sleep(1000);
    const settings = await navItem(main, 'Settings');
    times[FIGURES[5]] = await measured(main, FIGURES[5], 'pageShown', 'Recording', () => settings.click());
    await sleep(1000);
    times[FIGURES[6]] = await measured(main, FIGURES[6], 'scrolledToEnd', null, () => main.evaluate(() => {
      const area = document.querySelector('.fr-main');
      const at = performance.now();
      area.scrollTop = area.scrollHeight;
      return at;
    }), { fromInput: false });
    return times;
  } finally {
    await quit(app).catch(() => {});
  }
}

// --- the run ---

const ms = (value) => (value >= 10000 ? `${(value / 1000).toFixed(1)} s` : `${value.toFixed(0)} ms`);

const double = await startAccountDouble({ port: Number(new URL(process.env.ZARN_UI_API_BASE_URL).port) });
const seeded = new Map();
const results = new Map();
const loads = [];
try {
  for (const size of sizes) seeded.set(size, await seededSession(size, double));
  const subjects = programs.flatMap((program) => sizes.map((size) => ({ program, size })));
  for (const subject of subjects) results.set(subject, []);
  for (let round = 1; round <= rounds; round += 1) {
    const shift = round % subjects.length;
    for (const subject of [...subjects.slice(shift), ...subjects.slice(0, shift)]) {
      loads.push(os.loadavg()[0]);
      const { session, texts } = seeded.get(subject.size);
      const times = await oneLaunch(session, texts, subject.program, `${subject.program.name.replaceAll(' ', '-')}-${round}`);
      results.get(subject).push(times);
      console.log(`round ${round} ${subject.program.name}, ${subject.size} entries: `
        + FIGURES.map((figure) => `${figure} ${ms(times[figure])}`).join(', '));
    }
  }
  loads.push(os.loadavg()[0]);
} finally {
  for (const { session } of seeded.values()) await session.stop();
  await double.stop();
}

const medianOf = (subject, figure) => median(results.get(subject).map((times) => times[figure]));
for (const program of programs) {
  const of = (size) => [...results.keys()].find((subject) => subject.program === program && subject.size === size);
  console.log(`\n${program.name} (${program.program}${program.env.QTWEBENGINE_CHROMIUM_FLAGS ? `, engine switches ${program.env.QTWEBENGINE_CHROMIUM_FLAGS}` : ''}), ${rounds} launches of each size; median (min to max), and its ratio to 100 entries:`);
  console.log(`| | ${sizes.map((size) => `${size.toLocaleString('en')} entries`).join(' | ')} |`);
  console.log(`|---|${sizes.map(() => '---').join('|')}|`);
  for (const figure of FIGURES) {
    const base = medianOf(of(sizes[0]), figure);
    const cells = sizes.map((size) => {
      const values = results.get(of(size)).map((times) => times[figure]);
      const spread = `${ms(median(values))} (${ms(Math.min(...values))} to ${ms(Math.max(...values))})`;
      return size === sizes[0] ? spread : `${spread}, ${(median(values) / base).toFixed(2)}×`;
    });
    console.log(`| ${figure} | ${cells.join(' | ')} |`);
  }
}
for (const program of programs.slice(1)) {
  console.log(`\n${program.name} / application, medians:`);
  for (const size of sizes) {
    const [mine, other] = [programs[0], program].map((each) => [...results.keys()].find((subject) => subject.program === each && subject.size === size));
    console.log(`  ${size} entries: ${FIGURES.map((figure) => `${figure} ${(medianOf(other, figure) / medianOf(mine, figure)).toFixed(2)}`).join(', ')}`);
  }
}
console.log(`\nmachine load during the run: 1-minute load average ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)}`
  + ` (median ${median(loads).toFixed(1)}); the run had ${os.availableParallelism()} of the machine's ${os.cpus().length} CPUs`);
