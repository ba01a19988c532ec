// The real program under Xvfb: its main page, the command bridge, closing and a second launch.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  findWindows,
  invoke,
  listen,
  programPath,
  requestClose,
  Session,
  sleep,
  waitFor,
  waitForEvent,
  waitForWindowDrawn,
  waitForWindows,
} from './harness.mjs';

const MAIN_URL = 'zarn://localhost/index.html';

describe('shell', { timeout: 180000 }, () => {
  let session;
  let app;
  let main;

  before(async () => {
    session = await new Session('shell').start();
    app = await session.launch();
    await app.connect();
    main = await app.page(MAIN_URL);
  });

  after(async () => {
    await session?.stop();
  });

  it('serves the main page from the app protocol', async () => {
    assert.equal(main.url(), MAIN_URL);
    await waitFor('the page to load', () => main.evaluate(() => document.readyState === 'complete'));
    assert.equal(await main.evaluate(() => location.origin), 'zarn://localhost');
    // A secure context, as the page's UUIDs and storage expect.
    assert.equal(await main.evaluate(() => window.isSecureContext), true);
  });

  // The heading and the line of text of the loading screen: where they lie, in which font and
  // colour. Runs in the page.
  const describeLoadingScreen = () => {
    const describe = (element) => {
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const px = (value) => Math.round(value * 2) / 2;
      return {
        box: [px(box.left), px(box.top), px(box.width), px(box.height)],
        font: `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`,
        color: style.color,
        text: element.textContent,
      };
    };
    const title = document.querySelector('.mw-loading-title');
    const line = document.querySelector('.mw-loading-text');
    return title && line ? { title: describe(title), line: describe(line) } : null;
  };

  // The window shows the loading screen's heading as soon as the document is parsed, before any
  // script has run; the page's first render puts the live loading screen in its place, and
  // nothing on the window moves. The document draws no text that depends on the interface
  // language: only the product's name, the same in every language.
  it('draws the loading screen\'s heading from the document alone, where the live loading screen puts it', async () => {
    let frame;
    await main.setJavaScriptEnabled(false);
    try {
      await main.reload();
      frame = await main.evaluate(describeLoadingScreen);
      await main.screenshot({ path: path.join(session.outputDir, 'first-frame.png') });
    } finally {
      await main.setJavaScriptEnabled(true);
    }

    // The live loading screen in each interface language, described the moment the first
    // render put it in the document (the page moves on to the next screen within a few frames).
    // Loading the page again with its scripts also gives the later checks their page back.
    const recorder = `new MutationObserver((_, observer) => {
      if (!document.querySelector('.mw-root .mw-loading-title')) return;
      observer.disconnect();
      window.__zarnE2eLiveLoading = (${describeLoadingScreen})();
    }).observe(document, { childList: true, subtree: true });`;
    const storeLanguage = (language) => main.evaluate((value) => {
      if (value === null) localStorage.removeItem('zarn-voice-ui-locale');
      else localStorage.setItem('zarn-voice-ui-locale', value);
    }, language);
    const live = {};
    const { identifier } = await main.evaluateOnNewDocument(recorder);
    try {
      for (const language of ['en', 'zh-TW']) {
        await storeLanguage(language);
        await main.reload();
        live[language] = await waitFor('the live loading screen', () => main.evaluate(() => window.__zarnE2eLiveLoading ?? null));
      }
    } finally {
      await main.removeScriptToEvaluateOnNewDocument(identifier);
      await storeLanguage(null);
      await main.reload();
    }
    assert.ok(frame, 'the document alone draws the loading screen');
    assert.equal(frame.title.text, 'ZARN Voice');
    assert.equal(frame.line.text, '');
    // The line keeps its place and height when its words come, in either language's fonts.
    const placeOfLine = ({ line }) => [line.box[1], line.box[3], line.font, line.color];
    for (const [language, words] of [['en', 'Checking permissions...'], ['zh-TW', '正在檢查權限...']]) {
      assert.deepEqual(live[language].title, frame.title, language);
      assert.equal(live[language].line.text, words);
      assert.deepEqual(placeOfLine(live[language]), placeOfLine(frame), language);
    }

    // A small window loads the same document and never shows that frame.
    const overlay = await app.page(`${MAIN_URL}#recording-overlay`);
    await overlay.setJavaScriptEnabled(false);
    try {
      await overlay.reload();
      assert.equal(await overlay.evaluate(() => getComputedStyle(document.querySelector('.mw-loading')).display), 'none');
    } finally {
      await overlay.setJavaScriptEnabled(true);
      await overlay.reload();
    }
  });

  it('round-trips a command through the bridge', async () => {
    assert.deepEqual(await invoke(main, 'plugin:event|emit', { event: 'nobody-listens', payload: 1 }), { ok: true, value: null });
    assert.deepEqual(await invoke(main, 'no_such_command', {}), { ok: false, error: 'Command no_such_command not found' });
    assert.deepEqual(await invoke(main, 'plugin:event|emit', {}), {
      ok: false,
      error: 'invalid args `event` for command `emit`: expected a string',
    });
  });

  it('delivers a listened event with its payload', async () => {
    await listen(main, 'e2e-ping');
    const payload = { text: 'grüße', n: 9007199254740991, list: [1, null] };
    assert.equal((await invoke(main, 'plugin:event|emit', { event: 'e2e-ping', payload })).ok, true);
    const events = await waitForEvent(main, 'e2e-ping');
    assert.equal(events.length, 1);
    assert.equal(events[0].event, 'e2e-ping');
    assert.deepEqual(events[0].payload, payload);
  });

  it('stops delivering after unlisten', async () => {
    const delivered = await main.evaluate(async () => {
      const seen = [];
      const unlisten = await window.__ZARN_IPC__.listen('e2e-once', (e) => seen.push(e.payload));
      await window.__ZARN_IPC__.invoke('plugin:event|emit', { event: 'e2e-once', payload: 1 });
      await new Promise((resolve) => setTimeout(resolve, 300));
      await unlisten();
      await window.__ZARN_IPC__.invoke('plugin:event|emit', { event: 'e2e-once', payload: 2 });
      await new Promise((resolve) => setTimeout(resolve, 300));
      return seen;
    });
    assert.deepEqual(delivered, [1]);
  });

  it('keeps the web view on its own origin', async () => {
    await main.evaluate(() => {
      setTimeout(() => {
        location.href = 'http://127.0.0.1:9/elsewhere';
      }, 0);
    });
    await sleep(1000);
    assert.equal(await main.evaluate(() => location.href), MAIN_URL);
    assert.equal(app.isRunning(), true);
  });

  it('hides the main window on close and keeps running', async () => {
    const [windowId] = await waitForWindows(session, 'ZARN Voice');
    await requestClose(session, windowId);
    await waitFor('the main window to hide', async () => (await findWindows(session, 'ZARN Voice')).length === 0);
    await waitFor('the page to be hidden', () => main.evaluate(() => document.visibilityState === 'hidden'));
    await sleep(500);
    assert.equal(app.isRunning(), true);
    assert.equal((await invoke(main, 'plugin:event|emit', { event: 'still-here' })).ok, true);
  });

  it('keeps the hidden page timers at full rate', async () => {
    assert.equal(await main.evaluate(() => document.visibilityState), 'hidden');
    const ticks = await main.evaluate(
      () => new Promise((resolve) => {
        let count = 0;
        const timer = setInterval(() => count++, 50);
        setTimeout(() => {
          clearInterval(timer);
          resolve(count);
        }, 2000);
      }),
    );
    // Throttled, a hidden page gets about one tick a second; unthrottled about forty.
    assert.ok(ticks >= 25, `only ${ticks} ticks in 2 s`);
  });

  it('a second launch exits 0 and shows the hidden main window', async () => {
    const second = await session.launch({ name: 'second', debug: false });
    assert.equal(await second.waitForExit(), 0);
    await waitFor('the main window to show', async () => (await findWindows(session, 'ZARN Voice')).length === 1);
    await waitFor('the page to be visible', () => main.evaluate(() => document.visibilityState === 'visible'));
    assert.equal(app.isRunning(), true);
  });
});

// The program as built for users and for the tests: a page served at ZARN_DEV_URL would get the
// main window's commands and the stored session, so the address is not taken.
describe('development server address', { timeout: 120000 }, () => {
  let session;
  let server;
  const requests = [];

  before(async () => {
    const http = await import('node:http');
    server = http.createServer((request, response) => {
      requests.push(request.url);
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<!doctype html><title>dev</title><p>served by the dev server</p>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    session = await new Session('dev-server').start();
  });

  after(async () => {
    await session?.stop();
    server?.close();
  });

  it('ignores ZARN_DEV_URL, serves its own pages and says so in the log', async () => {
    const app = await session.launch({ env: { ZARN_DEV_URL: `http://127.0.0.1:${server.address().port}` } });
    await app.connect();
    const main = await app.page(MAIN_URL);
    assert.deepEqual(await invoke(main, 'plugin:event|emit', { event: 'from-own-page' }), { ok: true, value: null });
    assert.match(app.log(), /\[app_lib::context\]\[WARN\] ZARN_DEV_URL is ignored: this build serves only its own pages/);
    assert.deepEqual(requests, []);
  });
});

describe('restart', { timeout: 120000 }, () => {
  let session;

  before(async () => {
    session = await new Session('restart').start();
  });

  after(async () => {
    await session?.stop();
  });

  it('starts a new copy that takes over once the old one has ended', async () => {
    const app = await session.launch();
    await app.connect();
    const main = await app.page(MAIN_URL);
    await waitFor('the command bridge', () => main.evaluate(() => typeof window.__ZARN_IPC__?.invoke === 'function'));
    // The answer may never come: the process ends while answering.
    main.evaluate(() => window.__ZARN_IPC__.invoke('plugin:process|restart', {})).catch(() => {});
    assert.equal(await app.waitForExit(), 0);

    // Had the new copy not waited for the old one to end, it would have handed over to it
    // and ended too: then no window would come back and the launch below would not hand over.
    await waitFor('the restarted main window', async () => (await findWindows(session, 'ZARN Voice')).length === 1, { timeoutMs: 30000 });
    const later = await session.launch({ name: 'after-restart', debug: false });
    assert.equal(await later.waitForExit(), 0);
  });
});

describe('a data folder that cannot be written', { timeout: 60000 }, () => {
  let session;

  before(async () => {
    session = await new Session('read-only-data').start();
  });

  after(async () => {
    await session?.stop();
  });

  it('says why in a window of its own, logs to standard error, and ends with 101 once the window is closed', async () => {
    const folder = path.join(session.env.XDG_DATA_HOME, 'com.zarn.voice');
    const logs = path.join(folder, 'logs');
    fs.mkdirSync(logs, { recursive: true, mode: 0o700 });
    // A mode keeps no root out: as root the folder is mounted read-only, for the program alone.
    const readOnly = process.getuid() === 0
      ? { program: 'unshare', args: ['-m', '--propagation', 'private', 'sh', '-c', 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$1"', folder, programPath()] }
      : (fs.chmodSync(logs, 0o500), {});
    const app = await session.launch({ name: 'read-only', debug: false, ...readOnly });
    const [box] = await waitForWindows(session, 'ZARN Voice', { timeoutMs: 30000 });
    await waitForWindowDrawn(session, 'ZARN Voice', path.join(session.outputDir, 'cannot-start.png'));
    // It waits for the user.
    await sleep(500);
    assert.equal(app.isRunning(), true);
    // Its OK button takes Return. A window the toolkit is still laying out may refuse the key
    // (BadWindow): it is pressed again until the program has ended.
    await waitFor('the program to end once the window is closed', () => {
      try {
        execFileSync('xdotool', ['key', '--window', box, 'Return'], { env: session.baseEnv(), stdio: 'ignore' });
      } catch {
        // pressed again
      }
      return !app.isRunning();
    }, { intervalMs: 250 });
    assert.equal(await app.waitForExit(), 101);
    const printed = app.log();
    assert.match(printed, new RegExp(`^running the application failed: failed to open log file ${logs}/ZARN Voice\\.log: `, 'm'));
    // What was logged before the log would have opened its file is there, not lost.
    assert.match(printed, /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[[^\]]+\]\[(INFO|WARN|ERROR)\] /m);
  });
});
