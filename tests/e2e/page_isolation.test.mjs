// Every web view of the real program, the four small windows included, stays in its own
// origin: a page cannot read the user's files through file: addresses (fetch, XHR, images,
// folder listings), while the account service and the voice relay stay reachable. Nor can a
// page bring the program down or reach its memory: not through the SQL it sends, not through
// arguments nested beyond reason, not through the size of what a small window draws.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, Session, sleep, waitFor } from './harness.mjs';
import { accountUrl, MAIN_URL, skip } from './dictationRoad.mjs';
import { startAccountDouble } from '../doubles/account-double.mjs';
import { RELAY_DOUBLE_TEST_URL, startRelayDouble } from '../doubles/relay-double.mjs';

const WINDOWS = ['main', 'recording-overlay', 'escape-cancel-notification', 'transcription-notification', 'permission-restart-notification'];
const SECRET = 'PRIVATE KEY MATERIAL';
// A 1 x 1 PNG: an image the engine would show, were it allowed to load it.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

// Runs in the page: what each way of reaching a file: address got.
async function probeFiles({ secretUrl, folderUrl, imageUrl }) {
  const viaFetch = (url) => fetch(url).then(async (response) => `read: ${(await response.text()).slice(0, 200)}`, (error) => `refused: ${error}`);
  const viaXhr = (url) => new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.onload = () => resolve(request.responseText ? `read: ${request.responseText.slice(0, 200)}` : 'refused: empty');
    request.onerror = () => resolve('refused: error');
    try {
      request.open('GET', url);
      request.send();
    } catch (error) {
      resolve(`refused: ${error}`);
    }
  });
  const viaImage = (url) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(`read: ${image.naturalWidth}x${image.naturalHeight}`);
    image.onerror = () => resolve('refused: error');
    image.src = url;
  });
  return {
    fetchFile: await viaFetch(secretUrl),
    fetchFolder: await viaFetch(folderUrl),
    fetchSystemFile: await viaFetch('file:///etc/passwd'),
    xhrFile: await viaXhr(secretUrl),
    xhrSystemFile: await viaXhr('file:///etc/passwd'),
    image: await viaImage(imageUrl),
  };
}

describe('page isolation', { skip, timeout: 240000 }, () => {
  let session;
  let app;
  let account;
  let relay;
  const pages = {};
  let files;

  before(async () => {
    account = await startAccountDouble({ port: Number(new URL(accountUrl).port) });
    relay = await startRelayDouble({ port: Number(new URL(RELAY_DOUBLE_TEST_URL).port) });
    session = await new Session('page_isolation').start();
    const home = session.env.HOME;
    fs.mkdirSync(path.join(home, '.ssh'));
    fs.writeFileSync(path.join(home, '.ssh', 'id_rsa'), `${SECRET}\n`);
    fs.writeFileSync(path.join(home, 'picture.png'), PIXEL);
    files = {
      secretUrl: `file://${home}/.ssh/id_rsa`,
      folderUrl: `file://${home}/.ssh/`,
      imageUrl: `file://${home}/picture.png`,
    };
    app = await session.launch();
    await app.connect();
    for (const label of WINDOWS) {
      pages[label] = await app.page(label === 'main' ? MAIN_URL : `${MAIN_URL}#${label}`);
      await waitFor(`the ${label} page`, () => pages[label].evaluate(() => document.readyState === 'complete'));
    }
  });

  after(async () => {
    await session?.stop();
    await account?.stop();
    await relay?.stop();
  });

  for (const label of WINDOWS) {
    it(`gives the ${label} page no file: address, and the account service still answers it`, async () => {
      const seen = await pages[label].evaluate(probeFiles, files);
      for (const [way, outcome] of Object.entries(seen)) assert.match(outcome, /^refused: /, `${label} ${way}: ${outcome}`);
      // No session: the service answers 401, which the page can read only when CORS let it through.
      const status = await pages[label].evaluate((base) => fetch(`${base}/api/v1/auth/me`).then((r) => r.status, (e) => String(e)), accountUrl);
      assert.equal(status, 401);
    });
  }

  const HISTORY_DB = 'sqlite:zarn-history.db';
  const sql = (verb, query, values = []) => invoke(pages.main, `plugin:sql|${verb}`, { db: HISTORY_DB, query, values });
  // The program still answers a command, within a bound far above any loaded machine's delay.
  async function assertStillAnswers(what) {
    const answer = await Promise.race([
      invoke(pages.main, 'get_desktop_runtime_info'),
      sleep(60000).then(() => ({ ok: false, error: 'no answer within 60 s' })),
    ]);
    assert.equal(answer.ok, true, `${what}: ${answer.error}`);
    assert.equal(app.isRunning(), true, what);
  }

  // SQLite's FTS3 tokenizer function answers the address of native code, and, handed an address
  // (a bound value passes SQLite's own switch), makes the program call through it.
  it('refuses the SQL that reaches native memory or the raw schema, and runs the history\'s own', async () => {
    assert.equal((await invoke(pages.main, 'plugin:sql|load', { db: HISTORY_DB })).ok, true);
    const refused = [
      ["SELECT hex(fts3_tokenizer('simple')) AS address"],
      ["SELECT FTS3_TOKENIZER('porter') AS address"],
      ["SELECT fts3_tokenizer('planted', ?)", ['AAAAAAAA']],
      ['PRAGMA writable_schema = ON'],
      ['PRAGMA writable_schema'],
      ["PRAGMA temp_store_directory = '/tmp'"],
    ];
    for (const [query, values] of refused) {
      for (const verb of ['select', 'execute']) {
        const answer = await sql(verb, query, values);
        assert.equal(answer.ok, false, `${verb} ${query} answered ${JSON.stringify(answer.value)}`);
        assert.match(answer.error, /not authorized/, query);
      }
    }
    // No tokenizer was registered, so none is called.
    const table = await sql('execute', 'CREATE VIRTUAL TABLE jump USING fts3(x, tokenize=planted)');
    assert.match(table.error ?? '', /unknown tokenizer/);
    await assertStillAnswers('after the tokenizer statements');

    // The history's statements, as the page sends them.
    const history = [
      ['execute', 'CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)'],
      ['execute', 'INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES (?, ?, ?, NULL, NULL)', ['entry-1', 'Kept words', '2025-03-07T10:00:00.000Z']],
      ['execute', 'UPDATE transcription_history SET feedback = ?, feedback_updated_at = ? WHERE id = ?', ['Good', '2025-03-07T10:01:00.000Z', 'entry-1']],
      ['select', 'SELECT id FROM transcription_history WHERE created_at < ?', ['2025-03-01T00:00:00.000Z']],
      ['execute', 'DELETE FROM transcription_history WHERE created_at < ?', ['2025-03-01T00:00:00.000Z']],
    ];
    for (const [verb, query, values] of history) {
      const answer = await sql(verb, query, values);
      assert.equal(answer.ok, true, `${query}: ${answer.error}`);
    }
    assert.deepEqual(
      (await sql('select', 'SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history ORDER BY created_at DESC')).value,
      [{ id: 'entry-1', text: 'Kept words', created_at: '2025-03-07T10:00:00.000Z', feedback: 'Good', feedback_updated_at: '2025-03-07T10:01:00.000Z' }],
    );
  });

  // Sends one message straight to the page's channel, as any script of the page can, and
  // answers the bridge's answer to it when `answerId` is given. The page's own bridge goes on;
  // the channel's replies to these messages are kept from it, which knows nothing of them.
  function sendToChannel(page, message, answerId) {
    return page.evaluate((text, id) => new Promise((resolve) => {
      const transport = window.qt.webChannelTransport;
      if (!window.__e2eChannel) {
        const waiting = new Map();
        const pageClient = transport.onmessage;
        transport.onmessage = (received) => {
          const data = typeof received.data === 'string' ? JSON.parse(received.data) : received.data;
          if (data.type === 10 && data.id >= 900000) return;
          if (data.type === 1 && Array.isArray(data.args) && waiting.has(data.args[0])) {
            waiting.get(data.args[0])({ ok: data.args[1], value: JSON.parse(data.args[2]) });
            waiting.delete(data.args[0]);
          }
          pageClient.call(transport, received);
        };
        window.__e2eChannel = { waiting };
      }
      if (id !== null) window.__e2eChannel.waiting.set(id, resolve);
      transport.send(text);
      if (id === null) resolve(null);
    }), message, answerId ?? null);
  }

  // 200,000 levels (400 KB): more than the page's own JSON.stringify can write, so the text goes
  // to the channel as it is.
  it('refuses arguments nested beyond reason before the command runs', async () => {
    const deep = `${'['.repeat(200000)}${']'.repeat(200000)}`;
    const calls = [
      ['plugin:event|emit', `{"event":"deep-payload","payload":${deep}}`],
      ['plugin:sql|execute', `{"db":"${HISTORY_DB}","query":"SELECT ?","values":[${deep}]}`],
    ];
    for (const [index, [command, args]] of calls.entries()) {
      const id = 900001 + index;
      const message = JSON.stringify({ type: 6, object: 'zarnBridge', method: 'invoke', args: [id, command, 'json', args], id });
      const answer = await sendToChannel(pages.main, message, id);
      assert.deepEqual(answer, { ok: false, value: `invalid arguments for command ${command}: nested deeper than 256 levels` });
      await assertStillAnswers(`after ${command}`);
    }
  });

  // Without a compositor a small window is cut to the box its page draws. The page decides
  // that box's size: a pill far larger than the window, or a raw report of one, is cut to the
  // window instead of making a shape of billions of rows.
  it('cuts a small window to itself whatever size its page reports', async () => {
    const overlay = pages['recording-overlay'];
    assert.equal((await invoke(pages.main, 'set_recording_overlay_visible', { visible: true, mode: 'recording' })).ok, true);
    await waitFor('the overlay pill', () => overlay.evaluate(() => document.querySelector('.sw-pill') !== null));
    const windowShot = process.env.ZARN_E2E_WINDOW_SHOT ?? path.resolve('build/tests/e2e/zarn-e2e-window-shot');
    const shapeOf = (name) => JSON.parse(execFileSync(windowShot, ['Recording Overlay', path.join(session.outputDir, `${name}.png`)], { env: session.baseEnv() }).toString());
    const size = await overlay.evaluate(() => [window.innerWidth, window.innerHeight]);

    await overlay.evaluate(() => {
      document.querySelector('.sw-pill').style.cssText += ';width:1e9px;height:1e9px;max-width:none;flex:none';
    });
    // The engine itself stops at some 33 million pixels: the pill's box as the page sees it, cut to the window.
    const pillInWindow = () => overlay.evaluate(() => {
      const box = document.querySelector('.sw-pill').getBoundingClientRect();
      const [left, top] = [Math.max(box.left, 0), Math.max(box.top, 0)];
      return [left, top, Math.min(box.right, window.innerWidth) - left, Math.min(box.bottom, window.innerHeight) - top];
    });
    let shot;
    let expected;
    await waitFor('the overlay cut to the pill inside the window', async () => {
      expected = await pillInWindow();
      shot = shapeOf('overlay-huge-pill');
      return shot.shaped && shot.shapeBox.every((edge, i) => Math.abs(edge - expected[i]) <= 1);
    }, { timeoutMs: 30000 }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify({ shot, expected })}`));
    assert.ok(expected[2] >= size[0] - 1 && expected[3] >= size[1] / 2, `the pill fills the window: ${expected}`);
    await assertStillAnswers('after the huge pill');

    const raw = (box) => JSON.stringify({ type: 6, object: 'zarnBridge', method: 'shapeChanged', args: box, id: 900100 });
    await sendToChannel(overlay, raw([0, -1e9, 100, 2e9, 0]));
    await assertStillAnswers('after the raw report');
    await waitFor('the overlay cut to the reported column', () => {
      shot = shapeOf('overlay-raw-report');
      return shot.shaped && shot.shapeBox.join() === [0, 0, 100, size[1]].join();
    }, { timeoutMs: 30000 }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(shot)}`));
    assert.equal((await invoke(pages.main, 'set_recording_overlay_visible', { visible: false, mode: null })).ok, true);
  });

  it('still opens a WebSocket to the voice relay', async () => {
    const outcome = await pages.main.evaluate((url) => new Promise((resolve) => {
      const socket = new WebSocket(`${url}/v1/realtime`);
      socket.onopen = () => {
        socket.close();
        resolve('open');
      };
      socket.onerror = () => resolve('error');
    }), RELAY_DOUBLE_TEST_URL);
    assert.equal(outcome, 'open');
  });
});
