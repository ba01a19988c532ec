// Moving through the signed-in window's pages the way a user does: by the sidebar's labels,
// reading what the content area shows.
import assert from 'node:assert/strict';

import { waitFor } from './harness.mjs';

export const contentText = (main) => main.evaluate(() => document.querySelector('.fr-content')?.innerText ?? '');

export const waitForContent = (main, what, needle) =>
  waitFor(what, async () => (await contentText(main)).includes(needle), { timeoutMs: 20000 });

// A sidebar item by its label, not its hint.
export async function openPage(main, label) {
  const clicked = await main.evaluate((wanted) => {
    const item = [...document.querySelectorAll('nav .zk-nav-item')].find((button) => button.firstChild?.textContent === wanted);
    item?.click();
    return Boolean(item);
  }, label);
  assert.ok(clicked, `the sidebar offers ${label}`);
}
