// Start-up cost of the real program under Xvfb:
//  - the time from exec to the main page's first paint (and first contentful paint), over
//    several cold launches, each with fresh private folders;
//  - the resident memory of the whole process tree (the program and its web engine helpers)
//    after 10 s idle, measured on a launch without the DevTools endpoint.
// The launch goes through dbus-run-session, so the time includes starting the session bus.
// Usage: node bench/startup.mjs [launches]   (ZARN_PROGRAM overrides the program path)
import fs from 'node:fs';

import { Session, sleep, waitFor } from '../tests/e2e/harness.mjs';

const MAIN_URL = 'zarn://localhost/index.html';
const launches = Number(process.argv[2] ?? 5);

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
function programTree(launcherPid) {
  const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const children = new Map();
  for (const pid of all) {
    const parent = parentOf(pid);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const program = (children.get(launcherPid) ?? []).find((pid) => commandOf(pid) === 'zarn-voice');
  if (!program) throw new Error('the program process was not found');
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

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function paintTimes() {
  const session = await new Session('bench-startup').start();
  try {
    const app = await session.launch();
    // Attach only once the page has surely painted: a debugger attaching mid-load slows it.
    // The paint entries keep their times.
    await sleep(8000);
    await app.connect(60000);
    const page = await app.page(MAIN_URL, 60000);
    const paints = await waitFor('the first paint', () => page.evaluate(() => {
      const entries = performance.getEntriesByType('paint');
      const first = entries.find((e) => e.name === 'first-paint');
      const contentful = entries.find((e) => e.name === 'first-contentful-paint');
      if (!first) return null;
      return {
        firstPaint: performance.timeOrigin + first.startTime,
        firstContentfulPaint: contentful ? performance.timeOrigin + contentful.startTime : null,
      };
    }), { timeoutMs: 60000 });
    return {
      firstPaint: paints.firstPaint - app.launchedAt,
      firstContentfulPaint: paints.firstContentfulPaint === null ? null : paints.firstContentfulPaint - app.launchedAt,
    };
  } finally {
    await session.stop();
  }
}

async function idleMemory() {
  const session = await new Session('bench-memory').start();
  try {
    const app = await session.launch({ debug: false });
    // Wait for the page to be up (its web engine helpers exist), then 10 s of idleness.
    await waitFor('the web engine', () => programTree(app.pid).length > 2, { timeoutMs: 60000 });
    await sleep(3000);
    await sleep(10000);
    const tree = programTree(app.pid);
    const rows = tree.map((pid) => ({ pid, command: commandOf(pid), rss: kib(pid, 'status', 'VmRSS'), pss: kib(pid, 'smaps_rollup', 'Pss') }));
    return { rows, rss: rows.reduce((sum, row) => sum + row.rss, 0), pss: rows.reduce((sum, row) => sum + row.pss, 0) };
  } finally {
    await session.stop();
  }
}

const first = [];
const contentful = [];
for (let i = 0; i < launches; i++) {
  const times = await paintTimes();
  first.push(times.firstPaint);
  if (times.firstContentfulPaint !== null) contentful.push(times.firstContentfulPaint);
  console.log(`launch ${i + 1}: first paint ${times.firstPaint.toFixed(0)} ms, first contentful paint ${times.firstContentfulPaint?.toFixed(0) ?? '-'} ms`);
}
console.log(`exec -> first paint: median ${median(first).toFixed(0)} ms (min ${Math.min(...first).toFixed(0)}, max ${Math.max(...first).toFixed(0)}) over ${launches} launches`);
if (contentful.length) console.log(`exec -> first contentful paint: median ${median(contentful).toFixed(0)} ms`);

const memory = await idleMemory();
for (const row of memory.rows) console.log(`  ${row.pid} ${row.command}: RSS ${(row.rss / 1024).toFixed(1)} MiB, PSS ${(row.pss / 1024).toFixed(1)} MiB`);
console.log(`process tree after 10 s idle: RSS sum ${(memory.rss / 1024).toFixed(1)} MiB, PSS sum ${(memory.pss / 1024).toFixed(1)} MiB (${memory.rows.length} processes)`);
