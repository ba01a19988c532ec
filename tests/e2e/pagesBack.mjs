// A killed page renderer and the pages that come back after it: the program loads every page
// again, each as a new target with new watchers to put on it.
import assert from 'node:assert/strict';

import { waitFor } from './harness.mjs';
import { MAIN_URL, watchDictations } from './dictationRoad.mjs';

// Every page of the program shares one renderer: killing it ends them all.
export async function killRenderers(road) {
  const renderers = road.app.rendererPids();
  assert.ok(renderers.length > 0, 'the program has a renderer');
  for (const pid of renderers) process.kill(pid, 'SIGKILL');
}

// The live page of a window whose address satisfies `match` and for which `ready` holds: a window
// whose renderer ended shows a new page, another target than the one before.
export function livePage(road, what, match, ready = () => true) {
  return waitFor(what, async () => {
    for (const target of road.app.browser.targets()) {
      if (target.type() !== 'page' || !match(target.url())) continue;
      const page = await target.page();
      if (await page.evaluate(ready).catch(() => false)) return page;
    }
    return null;
  }, { timeoutMs: 30000 });
}

// The main page loaded again, signed in, with the road's watchers on it; the overlay's and the
// notice's pages too.
export async function pagesBack(road) {
  road.main = await livePage(road, 'the main page to come back', (url) => url === MAIN_URL,
    () => Boolean(document.querySelector('nav[aria-label="Primary navigation"]')));
  road.overlay = await livePage(road, 'the overlay page to come back', (url) => url.endsWith('#recording-overlay'),
    () => typeof window.__ZARN_IPC__?.invoke === 'function');
  road.notice = await livePage(road, 'the notice page to come back', (url) => url.endsWith('#transcription-notification'),
    () => typeof window.__ZARN_IPC__?.invoke === 'function');
  await watchDictations(road);
}

// The text the notice window was last asked to show (it keeps it after it hid itself).
export const lastNotice = (road) => road.notice.evaluate(() => window.__ZARN_TRANSCRIPTION_NOTIFICATION?.text ?? null);
