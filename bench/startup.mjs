// Start-up cost of the real program under Xvfb, against two floors of our own (bench/bare_view,
// static pages, the same engine flags and profile) measured in the same run:
//  - the bare view: one window, the least any program showing our main window pays;
//  - the same-shape floor: that window and four hidden small frameless windows whose pages (of
//    one site, so one renderer serves all five) load after the main page, as the application's
//    do: what the application holds beyond it is its own.
// Measured:
//  - the time from exec to the main page's first paint (and first contentful paint), split at
//    the page's navigation start, and for the application the moment its live interface took
//    the place of the frame its document draws before any script runs ("interface mounted");
//  - the proportional memory (PSS) of the whole process tree (the program and its web engine
//    helpers) after 10 s idle, measured on launches without the DevTools endpoint, with its
//    written private pages and RSS, which other programs mapping the same libraries do not change.
// Launches take turns between the programs, so all see the same machine load, and each
// launch has fresh private folders. All go through dbus-run-session, so the times include
// starting the session bus. The last lines give the ratios of the medians, application over
// each floor.
// Every time is printed as its median with its spread (minimum, quartiles, maximum), and the
// first paint's ratios with the range that holds 90 % of their resampled medians: a change is
// told from the launches' own scatter only where the ranges of before and after do not overlap
// (bench/startup-memory.md says how many launches that takes).
// Usage: node bench/startup.mjs [rounds] [--trace] [--paint-only] [--against PROGRAM]
//   --trace       the paint launches log at debug level, and the medians of every program's
//                 start-up steps (ms since the process started) are printed, with the page's own
//                 (its document's arrival and parse and its performance marks, "page: ...", in
//                 ms since the launch).
//   --paint-only  no memory launches.
//   --against     another build of the application, launched in turn with the rest (a
//                 change's before and after, measured on the same machine load).
//   ZARN_PROGRAM and ZARN_BARE_VIEW override the two programs' paths (the application's default
//   is build-test/src/zarn-voice, the bare view's build-test/bench/zarn-bare-view).
//   To measure on fewer cores, confine the whole run, X server included:
//   taskset -c 0,1 node bench/startup.mjs 11
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Session, sleep, testBuild, waitFor } from '../tests/e2e/harness.mjs';
import { median, quantile } from './statistics.mjs';

const options = process.argv.slice(2);
const trace = options.includes('--trace');
const paintOnly = options.includes('--paint-only');
const againstIndex = options.indexOf('--against');
const againstProgram = againstIndex >= 0 ? path.resolve(options[againstIndex + 1] ?? '') : null;
if (againstProgram !== null && !fs.existsSync(againstProgram)) throw new Error(`--against: program not found: ${againstProgram}`);
// The program after --against is no round count; without --against, every number may be one (a
// leading count was taken for that program's place and ignored).
const rounds = Number(options.find((option, index) => /^\d+$/.test(option) && (againstIndex < 0 || index !== againstIndex + 1)) ?? 7);

const bareViewPath = process.env.ZARN_BARE_VIEW ?? path.join(testBuild, 'bench', 'zarn-bare-view');
if (!fs.existsSync(bareViewPath)) throw new Error(`bare view not found: ${bareViewPath} (build it or set ZARN_BARE_VIEW)`);

// The kernel keeps the first 15 bytes of a program's file name as its process name.
const processName = (program) => path.basename(program).slice(0, 15);
const isBarePage = (url) => url.startsWith('file:') && url.endsWith('/page.html');
const isApplicationPage = (url) => url === 'zarn://localhost/index.html';
const subjects = [
  { name: 'bare view', command: processName(bareViewPath), program: bareViewPath, args: [], isMainPage: isBarePage },
  {
    name: 'same-shape floor',
    command: processName(bareViewPath),
    program: bareViewPath,
    args: ['--small-windows'],
    isMainPage: isBarePage,
  },
  {
    name: 'application',
    command: processName(process.env.ZARN_PROGRAM ?? 'zarn-voice'),
    program: undefined,
    args: [],
    isMainPage: isApplicationPage,
  },
  ...(againstProgram === null ? [] : [{
    name: 'other build',
    command: processName(againstProgram),
    program: againstProgram,
    args: [],
    isMainPage: isApplicationPage,
  }]),
];

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces; the fields after it are fixed.
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function commandOf(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

// The program's process (under dbus-run-session) and every process it started.
function programTree(launcherPid, command) {
  const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const children = new Map();
  for (const pid of all) {
    const parent = parentOf(pid);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const program = (children.get(launcherPid) ?? []).find((pid) => commandOf(pid) === command);
  if (!program) return [];
  const tree = [];
  const queue = [program];
  while (queue.length) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

function kib(pid, file, field) {
  try {
    const match = fs.readFileSync(`/proc/${pid}/${file}`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// The memory the whole tree holds in RAM, each page once however many of its processes map it:
// unlike PSS, it does not change with the other programs that map the same libraries, so it
// compares the programs on a busy machine too. Read from the page tables (as root).
function distinctResidentKib(pids) {
  const frames = new Set();
  for (const pid of pids) {
    let smaps;
    let pagemap;
    try {
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
      pagemap = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      let range = null;
      for (const line of smaps.split('\n')) {
        const header = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
        if (header) {
          range = [parseInt(header[1], 16) / 4096, parseInt(header[2], 16) / 4096];
          continue;
        }
        // Only the mappings with resident pages are read (many are large, empty reservations).
        if (!range || !line.startsWith('Rss:') || /^Rss:\s+0 kB/.test(line)) continue;
        const [first, end] = range;
        const table = Buffer.alloc((end - first) * 8);
        fs.readSync(pagemap, table, 0, table.length, first * 8);
        for (let offset = 0; offset < table.length; offset += 8) {
          const high = table.readUInt32LE(offset + 4);
          // Bit 63: present; bits 0-54: the page frame number.
          if (high & 0x80000000) frames.add((high & 0x7fffff) * 2 ** 32 + table.readUInt32LE(offset));
        }
      }
    } finally {
      fs.closeSync(pagemap);
    }
  }
  return frames.size * 4;
}

const ms = (value) => `${value.toFixed(0)} ms`;
// A time's median with its spread: minimum, first and third quartiles, maximum.
const spread = (values) => `${ms(median(values))} (min ${Math.min(...values).toFixed(0)}, quartiles `
  + `${quantile(values, 0.25).toFixed(0)} to ${quantile(values, 0.75).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;

// The range that holds 90 % of the ratios of the two medians when each program's launches are
// drawn again at random (with repeats): how far the launches' scatter alone moves the ratio.
// The generator is seeded, so the same launches always give the same range.
function ratioRange(numerators, denominators) {
  let state = 1;
  const random = () => (state = (state * 48271) % 2147483647) / 2147483647;
  const redrawn = (values) => values.map(() => values[Math.floor(random() * values.length)]);
  const ratios = Array.from({ length: 4000 }, () => median(redrawn(numerators)) / median(redrawn(denominators)));
  return [quantile(ratios, 0.05), quantile(ratios, 0.95)];
}
const mib = (value) => `${(value / 1024).toFixed(1)} MiB`;

// Lines "[date][time][framework::startup][DEBUG] <step> at <ms> ms" of the program's output.
function traceSteps(log) {
  const steps = [];
  for (const match of log.matchAll(/\[framework::startup\]\[DEBUG\] (.+) at ([\d.]+) ms$/gm)) {
    steps.push({ step: match[1], ms: Number(match[2]) });
  }
  return steps;
}

async function paintTimes(subject, round) {
  const session = await new Session(`bench-startup-${subject.name.replaceAll(" ", "-")}`).start();
  try {
    const env = trace ? { ZARN_LOG_LEVEL: 'debug' } : {};
    const app = await session.launch({ name: `paint-${round}`, program: subject.program, args: subject.args, env });
    // Attach only once the page has surely painted: a debugger attaching mid-load slows it.
    // The paint entries keep their times.
    await sleep(8000);
    await app.connect(60000);
    const page = await app.page(subject.isMainPage, 60000);
    const paints = await waitFor('the first paint', () => page.evaluate(() => {
      const entries = performance.getEntriesByType('paint');
      const first = entries.find((e) => e.name === 'first-paint');
      const contentful = entries.find((e) => e.name === 'first-contentful-paint');
      // The application's page marks the moment its live interface replaced the document's
      // own first frame.
      const mounted = performance.getEntriesByName('interface mounted')[0];
      if (!first) return null;
      // The page's own steps: its document and its marks (the engine keeps no resource timings
      // for the application's own scheme).
      const [navigation] = performance.getEntriesByType('navigation');
      const pageSteps = [
        ...(navigation ? [['document fetched', navigation.responseEnd], ['document parsed', navigation.domInteractive]] : []),
        ...performance.getEntriesByType('mark').map((e) => [e.name, e.startTime]),
        ['first paint', first.startTime],
      ];
      return {
        origin: performance.timeOrigin,
        first: first.startTime,
        contentful: contentful?.startTime ?? null,
        mounted: mounted?.startTime ?? null,
        pageSteps,
      };
    }), { timeoutMs: 60000 });
    const navigationStart = paints.origin - app.launchedAt;
    // The launch time is taken in this process just before the program is started; the page's
    // steps are counted from there, the program's own from its process start.
    const pageSteps = paints.pageSteps.map(([step, at]) => ({ step: `page: ${step}`, ms: navigationStart + at }));
    return {
      navigationStart,
      firstPaint: navigationStart + paints.first,
      firstContentfulPaint: paints.contentful === null ? null : navigationStart + paints.contentful,
      mounted: paints.mounted === null ? null : navigationStart + paints.mounted,
      steps: trace ? [...traceSteps(app.log()), ...pageSteps] : [],
    };
  } finally {
    await session.stop();
  }
}

async function idleMemory(subject, round) {
  const session = await new Session(`bench-memory-${subject.name.replaceAll(" ", "-")}`).start();
  try {
    const app = await session.launch({ name: `memory-${round}`, program: subject.program, args: subject.args, debug: false });
    // Wait for the page to be up (its web engine helpers exist), then 10 s of idleness.
    await waitFor('the web engine', () => programTree(app.pid, subject.command).length > 2, { timeoutMs: 60000 });
    await sleep(3000);
    await sleep(10000);
    const rows = programTree(app.pid, subject.command).map((pid) => ({
      pid,
      command: commandOf(pid),
      rss: kib(pid, 'status', 'VmRSS'),
      pss: kib(pid, 'smaps_rollup', 'Pss'),
      dirty: kib(pid, 'smaps_rollup', 'Private_Dirty'),
    }));
    const sum = (field) => rows.reduce((total, row) => total + row[field], 0);
    return { rows, pss: sum('pss'), rss: sum('rss'), dirty: sum('dirty'), resident: distinctResidentKib(rows.map((row) => row.pid)) };
  } finally {
    await session.stop();
  }
}

const results = new Map(subjects.map((subject) => [subject, { paints: [], memory: [] }]));
const loads = [];
const noteLoad = () => loads.push(os.loadavg()[0]);

// Runs `measure` for every program, round after round; the order turns each round, so no
// program always goes first.
async function alternating(measure) {
  for (let round = 1; round <= rounds; round++) {
    const shift = round % subjects.length;
    for (const subject of [...subjects.slice(shift), ...subjects.slice(0, shift)]) {
      noteLoad();
      await measure(subject, round);
    }
  }
}

const orNone = (value) => (value === null ? '-' : ms(value));
await alternating(async (subject, round) => {
  const times = await paintTimes(subject, round);
  results.get(subject).paints.push(times);
  console.log(`round ${round} ${subject.name}: navigation start ${ms(times.navigationStart)}, first paint ${ms(times.firstPaint)}, `
    + `first contentful paint ${orNone(times.firstContentfulPaint)}`
    + (times.mounted === null ? '' : `, interface mounted ${ms(times.mounted)}`));
});
if (!paintOnly) {
  await alternating(async (subject, round) => {
    const memory = await idleMemory(subject, round);
    results.get(subject).memory.push(memory);
    console.log(`round ${round} ${subject.name}: PSS ${mib(memory.pss)}, private dirty ${mib(memory.dirty)}, RSS ${mib(memory.rss)}, distinct resident ${mib(memory.resident)} (${memory.rows.length} processes: `
      + `${memory.rows.map((row) => `${row.command} ${mib(row.pss)}`).join(', ')})`);
  });
}
noteLoad();

// Each program's times, by what they time; a time the program's page does not mark is left out.
const timesOf = (subject, field) => results.get(subject).paints.map((p) => p[field]).filter((value) => value !== null);
const timeFields = [
  ['navigation start', 'navigationStart'],
  ['first paint', 'firstPaint'],
  ['first contentful paint', 'firstContentfulPaint'],
  ['interface mounted', 'mounted'],
];
const memoryFields = ['pss', 'dirty', 'rss', 'resident'];
const summary = new Map();
for (const subject of subjects) {
  const { memory } = results.get(subject);
  const row = Object.fromEntries(timeFields.map(([, field]) => {
    const values = timesOf(subject, field);
    return [field, values.length ? median(values) : null];
  }));
  for (const field of memoryFields) row[field] = memory.length ? median(memory.map((m) => m[field])) : null;
  summary.set(subject, row);
  console.log(`${subject.name}: ${rounds} launches, median (spread):`);
  for (const [what, field] of timeFields) {
    const values = timesOf(subject, field);
    if (values.length) console.log(`  ${what} ${spread(values)}`);
  }
  if (memory.length) {
    console.log(`  idle PSS ${mib(row.pss)}, private dirty ${mib(row.dirty)}, RSS ${mib(row.rss)}, distinct resident ${mib(row.resident)}`
      + ` (${median(memory.map((m) => m.rows.length))} processes)`);
  }
}

if (trace) {
  for (const subject of subjects) {
    const byStep = new Map();
    for (const times of results.get(subject).paints) {
      for (const { step, ms: at } of times.steps) {
        if (!byStep.has(step)) byStep.set(step, []);
        byStep.get(step).push(at);
      }
    }
    console.log(`${subject.name} start-up steps (median ms since its process started):`);
    for (const [step, values] of [...byStep].sort((a, b) => median(a[1]) - median(b[1]))) {
      console.log(`  ${median(values).toFixed(1).padStart(8)}  ${step}`);
    }
  }
}

const [bare, floor, application, against] = subjects;
console.log(`machine load during the run: 1-minute load average ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)}`
  + ` (median ${median(loads).toFixed(1)}); the run had ${os.availableParallelism()} of the machine's ${os.cpus().length} CPUs`);
// A time's ratio with the range its launches' scatter gives it.
const timeRatio = (what, field, subject, base, baseName) => {
  const [top, bottom] = [timesOf(subject, field), timesOf(base, field)];
  if (!top.length || !bottom.length) return '';
  const [low, high] = ratioRange(top, bottom);
  return `${subject.name} / ${baseName} ${(median(top) / median(bottom)).toFixed(2)} (90 % range ${low.toFixed(2)} to ${high.toFixed(2)})`;
};
for (const [what, field] of [['first paint', 'firstPaint'], ['first contentful paint', 'firstContentfulPaint']]) {
  const parts = [timeRatio(what, field, application, bare, 'bare view'), timeRatio(what, field, application, floor, 'same-shape floor')];
  if (against) parts.push(timeRatio(what, field, against, application, 'application'));
  if (parts.every(Boolean)) console.log(`ratio ${what}: ${parts.join(', ')}`);
}
if (against) {
  const line = timeRatio('interface mounted', 'mounted', against, application, 'application');
  if (line) console.log(`ratio interface mounted: ${line}`);
}
const memoryRatio = (what, field) => {
  const of = (subject) => summary.get(subject)[field];
  if ([bare, floor, application].some((subject) => of(subject) === null)) return;
  console.log(`ratio ${what}: application / bare view ${(of(application) / of(bare)).toFixed(2)},`
    + ` application / same-shape floor ${(of(application) / of(floor)).toFixed(3)}`
    + (against ? `, other build / application ${(of(against) / of(application)).toFixed(3)}` : ''));
};
memoryRatio('idle PSS of the process tree', 'pss');
// PSS splits library pages with every other program that maps them: other Qt WebEngine programs
// running at the same time lower it. The written private pages (heaps), RSS and the distinct
// resident pages do not depend on them.
memoryRatio('idle private dirty memory of the process tree', 'dirty');
memoryRatio('idle RSS sum of the process tree', 'rss');
memoryRatio('idle distinct resident memory of the process tree', 'resident');
