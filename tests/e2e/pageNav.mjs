// Moving through the signed-in window's pages the way a user does: by the sidebar's labels,
// reading what the content area shows; and getting there through the signed-out card.
import assert from 'node:assert/strict';

import { waitFor } from './harness.mjs';

export const contentText = (main) => main.evaluate(() => document.querySelector('.fr-content')?.innerText ?? '');

export const waitForContent = (main, what, needle) =>
  waitFor(what, async () => (await contentText(main)).includes(needle), { timeoutMs: 20000 });

// Signs in through the signed-out card with `email` and the code the account double takes,
// waiting up to `timeoutMs` for the card and again for the signed-in window.
export async function signInThroughCard(main, email, { timeoutMs = 20000 } = {}) {
  await main.waitForSelector('input[type="email"]', { timeout: timeoutMs });
  await main.type('input[type="email"]', email);
  await main.locator('button::-p-text(Send code)').click();
  await main.waitForSelector('input[inputmode="numeric"]');
  await main.type('input[inputmode="numeric"]', '246810');
  await main.locator('button::-p-text(Verify & sign in)').click();
  await main.waitForSelector('nav[aria-label="Primary navigation"]', { timeout: timeoutMs });
}

// A sidebar item by its label, not its hint.
export async function openPage(main, label) {
  const clicked = await main.evaluate((wanted) => {
    const item = [...document.querySelectorAll('nav .zk-nav-item')].find((button) => button.firstChild?.textContent === wanted);
    item?.click();
    return Boolean(item);
  }, label);
  assert.ok(clicked, `the sidebar offers ${label}`);
}

// What does not fit the window's width on the page shown: elements reaching past the window's
// sides, content cut off sideways inside its box (save text ended by an ellipsis on purpose and
// the text of a field, which scrolls inside it),
// a kit button whose label breaks onto a second line, and text squeezed into a column about one
// character wide. Each finding names the element and its text.
export const overflowFindings = (main) =>
  main.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const name = (element) =>
      `${element.tagName.toLowerCase()}${[...element.classList].map((c) => `.${c}`).join('')} "${(element.innerText ?? element.textContent).trim().replace(/\s+/g, ' ').slice(0, 40)}"`;
    const ownText = (element) =>
      [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join('').trim();
    const lineCount = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top))).size;
    };
    const findings = [];
    if (document.documentElement.scrollWidth > width) findings.push(`the window scrolls sideways by ${document.documentElement.scrollWidth - width}px`);
    for (const element of document.querySelectorAll('body *')) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const style = getComputedStyle(element);
      const fontSize = parseFloat(style.fontSize);
      if (box.left < -1 || box.right > width + 1) findings.push(`outside the window: ${name(element)}`);
      else if (style.display !== 'inline' && element.scrollWidth > element.clientWidth + 1 && style.textOverflow !== 'ellipsis' && !element.matches('input, textarea'))
        findings.push(`cut off sideways: ${name(element)}`);
      if (element.classList.contains('zk-button') && lineCount(element) > 1) findings.push(`label on two lines: ${name(element)}`);
      if (ownText(element).length >= 3 && box.width < 2.2 * fontSize && box.height > 2.5 * fontSize)
        findings.push(`squeezed to ${Math.round(box.width)}px: ${name(element)}`);
    }
    return findings;
  });
