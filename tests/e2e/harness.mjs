// Runs the real program under a private X server and session bus and drives its web views over
// the DevTools protocol. Each session has its own display, home and XDG folders; stop() ends
// everything it started, also when a test failed half-way.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');
// The test build scripts/test makes, where the programs are found when CTest does not name them.
export const testBuild = path.join(repoRoot, 'build-test');
const requireFromUi = createRequire(path.join(repoRoot, 'ui', 'package.json'));
const puppeteer = requireFromUi('puppeteer-core');
const execFileAsync = promisify(execFile);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it answers something truthy; fails with `what` after `timeoutMs`.
export async function waitFor(what, probe, { timeoutMs = 20000, intervalMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(intervalMs);
  }
}

export function programPath() {
  const program = process.env.ZARN_PROGRAM ?? path.join(testBuild, 'src', 'zarn-voice');
  if (!fs.existsSync(program)) throw new Error(`program not found: ${program} (build it or set ZARN_PROGRAM)`);
  return program;
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function processExited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

// Ends a process group started with `detached`: TERM first, KILL when it lingers. The group
// may outlive its leader (a relaunched copy of the program stays in it).
async function endGroup(child, graceMs = 5000) {
  if (!child) return;
  const alive = () => {
    try {
      process.kill(-child.pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  const waitGone = async (ms) => {
    const deadline = Date.now() + ms;
    while (alive() && Date.now() < deadline) await sleep(50);
    return !alive();
  };
  if (!alive()) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    return;
  }
  if (await waitGone(graceMs)) return;
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    return;
  }
  await waitGone(graceMs);
}

async function startXvfb(logFile) {
  const log = fs.openSync(logFile, 'a');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', log, log, 'pipe'],
    detached: true,
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code} before it was ready`)));
  });
  fs.closeSync(log);
  return { xvfb, display };
}

const liveSessions = new Set();
// An interrupted run still ends what it started.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    await Promise.allSettled([...liveSessions].map((session) => session.stop()));
    process.exit(130);
  });
}

export class Session {
  constructor(name) {
    this.name = name;
    this.outputDir = path.join(repoRoot, 'tests', 'e2e', 'output', name);
    this.children = [];
    this.browsers = [];
  }

  // Starts the X server and lays out the private folders.
  async start() {
    liveSessions.add(this);
    fs.rmSync(this.outputDir, { recursive: true, force: true });
    fs.mkdirSync(this.outputDir, { recursive: true });
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), `zarn-e2e-${this.name}-`));
    const dirs = { HOME: 'home', XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data', XDG_CACHE_HOME: 'cache', XDG_RUNTIME_DIR: 'runtime' };
    this.env = {};
    for (const [variable, folder] of Object.entries(dirs)) {
      const dir = path.join(this.root, folder);
      fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
      this.env[variable] = dir;
    }
    const { xvfb, display } = await startXvfb(path.join(this.outputDir, 'xvfb.log'));
    this.xvfb = xvfb;
    this.display = display;
    return this;
  }

  baseEnv(extra = {}) {
    const env = { ...process.env };
    // Nothing of the caller's desktop session may leak in.
    for (const key of ['WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'QTWEBENGINE_REMOTE_DEBUGGING', 'ZARN_DEV_URL']) delete env[key];
    Object.assign(env, this.env, { DISPLAY: this.display, QTWEBENGINE_DISABLE_SANDBOX: '1', QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' });
    for (const [key, value] of Object.entries(extra)) {
      if (value === undefined) delete env[key];
      else env[key] = value;
    }
    return env;
  }

  // A session bus shared by the program and the test's own windows (the text field the program
  // reads over AT-SPI must sit on the program's bus). Without it each launch gets a bus of its own.
  async startBus() {
    const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env: this.baseEnv(),
      stdio: ['ignore', 'pipe', 'ignore'],
      detached: true,
    });
    this.children.push(daemon);
    this.env.DBUS_SESSION_BUS_ADDRESS = await new Promise((resolve, reject) => {
      let text = '';
      daemon.stdout.on('data', (chunk) => {
        text += chunk.toString();
        if (text.includes('\n')) resolve(text.trim());
      });
      daemon.once('exit', (code) => reject(new Error(`dbus-daemon exited with ${code} before it was ready`)));
    });
    return this.env.DBUS_SESSION_BUS_ADDRESS;
  }

  // Starts the program (or another one, `program`) inside its own session bus (or the shared
  // one of `startBus`). With `debug`, its web views are reachable over the DevTools protocol and
  // `connect()` attaches to them.
  async launch({ name = 'app', program = programPath(), args = [], env = {}, debug = true } = {}) {
    const port = debug ? await freePort() : undefined;
    const logPath = path.join(this.outputDir, `${name}.log`);
    const log = fs.openSync(logPath, 'a');
    const launchedAt = Date.now();
    const command = this.env.DBUS_SESSION_BUS_ADDRESS ? [program, ...args] : ['dbus-run-session', '--', program, ...args];
    const child = spawn(command[0], command.slice(1), {
      env: this.baseEnv(debug ? { ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` } : env),
      stdio: ['ignore', log, log],
      detached: true,
    });
    fs.closeSync(log);
    this.children.push(child);
    return new LaunchedApp(this, child, { port, logPath, launchedAt });
  }

  async stop() {
    liveSessions.delete(this);
    for (const browser of this.browsers) {
      try {
        await browser.disconnect();
      } catch {
        // the program may be gone already
      }
    }
    for (const child of this.children) await endGroup(child);
    await endGroup(this.xvfb);
    if (this.root) fs.rmSync(this.root, { recursive: true, force: true });
  }
}

export class LaunchedApp {
  constructor(session, child, { port, logPath, launchedAt }) {
    this.session = session;
    this.child = child;
    this.port = port;
    this.logPath = logPath;
    this.launchedAt = launchedAt;
    this.exited = processExited(child);
  }

  get pid() {
    return this.child.pid;
  }

  // The program's own process: the launcher (dbus-run-session) starts it beside the bus.
  get programPid() {
    const children = fs.readFileSync(`/proc/${this.pid}/task/${this.pid}/children`, 'utf8').trim().split(/\s+/).map(Number);
    return children.find((pid) => !fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('dbus-'));
  }

  // The program's page renderers: the processes below it started as "--type=renderer".
  rendererPids() {
    const children = new Map();
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      let stat;
      try {
        stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      } catch {
        continue;  // gone meanwhile
      }
      // "pid (name) state ppid ...": the name may hold spaces and parentheses.
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    }
    const below = [];
    for (let queue = [this.pid]; queue.length;) {
      const pid = queue.shift();
      for (const child of children.get(pid) ?? []) {
        below.push(child);
        queue.push(child);
      }
    }
    return below.filter((pid) => {
      try {
        // A renderer forked by the engine's zygote rewrites its command line into one spaced title.
        return /(^|[\0 ])--type=renderer([\0 ]|$)/.test(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
      } catch {
        return false;
      }
    });
  }

  log() {
    return fs.existsSync(this.logPath) ? fs.readFileSync(this.logPath, 'utf8') : '';
  }

  isRunning() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // Waits for the process to end and answers its exit code.
  async waitForExit(timeoutMs = 20000) {
    const outcome = await Promise.race([this.exited, sleep(timeoutMs).then(() => null)]);
    if (!outcome) throw new Error(`the program did not exit within ${timeoutMs} ms`);
    return outcome.code;
  }

  async connect(timeoutMs = 30000) {
    const browserURL = `http://127.0.0.1:${this.port}`;
    await waitFor('the DevTools endpoint', async () => {
      if (!this.isRunning()) throw new Error(`the program exited early:\n${this.log()}`);
      const response = await fetch(`${browserURL}/json/version`);
      return response.ok;
    }, { timeoutMs });
    this.browser = await puppeteer.connect({ browserURL, defaultViewport: null });
    this.session.browsers.push(this.browser);
    return this.browser;
  }

  // The first web view whose URL satisfies `match` (the exact address, or a predicate).
  async page(match, timeoutMs = 30000) {
    const test = typeof match === 'function' ? match : (url) => url === match;
    return waitFor(`a page matching ${match}`, async () => {
      if (!this.isRunning()) throw new Error(`the program exited:\n${this.log()}`);
      const target = this.browser.targets().find((t) => t.type() === 'page' && test(t.url()));
      return target ? target.page() : null;
    }, { timeoutMs });
  }
}

// Calls a command through the page's bridge; answers { ok, value } or { ok: false, error }.
export async function invoke(page, command, args) {
  await waitFor('the command bridge', () => page.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
  return page.evaluate(
    (name, callArgs) => window.__ZARN_IPC__.invoke(name, callArgs).then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error: String(error) }),
    ),
    command,
    args,
  );
}

// Starts collecting an event in the page; answers once the listener is attached.
export async function listen(page, event) {
  await waitFor('the command bridge', () => page.evaluate(() => typeof window.__ZARN_IPC__?.listen === 'function'));
  await page.evaluate(async (name) => {
    window.__zarnE2eEvents ??= {};
    window.__zarnE2eEvents[name] ??= [];
    await window.__ZARN_IPC__.listen(name, (received) => window.__zarnE2eEvents[name].push(received));
  }, event);
}

export async function receivedEvents(page, event) {
  return page.evaluate((name) => (window.__zarnE2eEvents?.[name] ?? []).slice(), event);
}

export async function waitForEvent(page, event, timeoutMs = 10000) {
  return waitFor(`event ${event}`, async () => {
    const events = await receivedEvents(page, event);
    return events.length ? events : null;
  }, { timeoutMs });
}

// A short mono 16-bit WAV of silence: the audio kept with a history entry.
export function wavBytes() {
  const samples = 1600;
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0, 'ascii');
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write('WAVEfmt ', 8, 'ascii');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(16000, 24);
  wav.writeUInt32LE(32000, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'ascii');
  wav.writeUInt32LE(samples * 2, 40);
  return wav;
}

// X11 window ids whose title matches the pattern exactly, visible ones only unless `all`.
export async function findWindows(session, title, { all = false } = {}) {
  const args = ['search', ...(all ? [] : ['--onlyvisible']), '--name', `^${title}$`];
  try {
    const { stdout } = await execFileAsync('xdotool', args, { env: session.baseEnv() });
    return stdout.split('\n').filter(Boolean);
  } catch (error) {
    if (error.code === 1) return [];  // nothing matched
    throw error;
  }
}

// The visible windows titled `title` once there is at least one (an empty list is no answer).
export function waitForWindows(session, title, options) {
  return waitFor(`the window "${title}"`, async () => {
    const found = await findWindows(session, title);
    return found.length > 0 && found;
  }, options);
}

// Waits until the window titled `title` is drawn (dark pixels of its text on the light box) and
// keeps its picture in `file`; a shot while the toolkit still builds the window may meet a child
// window gone meanwhile, and is taken again.
export function waitForWindowDrawn(session, title, file) {
  const windowShot = process.env.ZARN_E2E_WINDOW_SHOT ?? path.join(testBuild, 'tests', 'e2e', 'zarn-e2e-window-shot');
  return waitFor(`the window "${title}", drawn`, () => {
    try {
      const shot = JSON.parse(execFileSync(windowShot, [title, file], {
        env: session.baseEnv(),
        stdio: ['ignore', 'pipe', 'ignore'],
      }).toString());
      return shot.found && shot.darkShare > 0.01;
    } catch {
      return false;
    }
  });
}

// Asks a window to close as its title bar's close button would.
export async function requestClose(session, windowId) {
  const helper = process.env.ZARN_E2E_CLOSE_WINDOW ?? path.join(testBuild, 'tests', 'e2e', 'zarn-e2e-close-window');
  await execFileAsync(helper, [windowId], { env: session.baseEnv() });
}

// Runs `body` with a started session and always stops it.
export async function withSession(name, body) {
  const session = await new Session(name).start();
  try {
    return await body(session);
  } finally {
    await session.stop();
  }
}
