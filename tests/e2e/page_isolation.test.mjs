// Every web view of the real program, the four small windows included, stays in its own
// origin: a page cannot read the user's files through file: addresses (fetch, XHR, images,
// folder listings), while the account service and the voice relay stay reachable.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { Session, waitFor } from './harness.mjs';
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

describe('page isolation', { skip, timeout: 120000 }, () => {
  let session;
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
    const app = await session.launch();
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
