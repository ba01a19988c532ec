// The real program under Xvfb: its main page, the command bridge, closing and a second launch.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { findWindows, invoke, listen, requestClose, Session, sleep, waitFor, waitForEvent, waitForWindows } from './harness.mjs';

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

describe('development server', { timeout: 120000 }, () => {
  let session;
  let server;

  before(async () => {
    const http = await import('node:http');
    server = http.createServer((request, response) => {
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

  it('loads the pages from ZARN_DEV_URL and answers them on the bridge', async () => {
    const devUrl = `http://127.0.0.1:${server.address().port}`;
    const app = await session.launch({ env: { ZARN_DEV_URL: devUrl } });
    await app.connect();
    const main = await app.page(`${devUrl}/index.html`);
    assert.deepEqual(await invoke(main, 'plugin:event|emit', { event: 'from-dev' }), { ok: true, value: null });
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
