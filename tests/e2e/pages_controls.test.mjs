// The pages' own controls in the real program on the dictation road: the recording hotkey is
// captured from a key pressed through XTest and the keyboard hook then answers it, and the
// microphone picked in the dialog (its meter following that source) is the one recorded. The
// History page with a month of dictations (10,000 entries) draws only the rows in sight, and
// searches, expands, copies, sends feedback with the kept audio and deletes as with a few; a
// dictation made while it is open takes its place at the top.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  clearFlow,
  flowTypes,
  idle,
  prepareField,
  pressShortcut,
  recordUntilRecording,
  skip,
  startDictationRoad,
  stopDictationRoad,
} from './dictationRoad.mjs';
import { invoke, sleep, waitFor, waitForWindows } from './harness.mjs';
import { contentText, openPage, waitForContent } from './pageNav.mjs';

const RIGHT_CONTROL = 'Control_R';
const RECORDING_HOTKEY = 'button[aria-label="Faithful Dictation Shortcut"]';
const HISTORY_DB = 'sqlite:zarn-history.db';
const ENTRIES = 10_000;
const PLACE = 'Zanzibar';
const WORDS = 'the river morning meeting notes budget quarterly review draft letter client schedule project update please send summary'.split(' ');
// Entry i (0 the newest, a minute old, the oldest 29 days old): a few words to several lines,
// the place named in every tenth.
const entryText = (index) => {
  const words = Array.from({ length: 3 + ((index * 7) % 60) }, (_, at) => WORDS[(index + at * 3) % WORDS.length]);
  if (index % 10 === 3) words.splice(1, 0, PLACE);
  return `Entry ${index}: ${words.join(' ')}.`;
};
const entryId = (index) => `e2e-${String(index).padStart(5, '0')}`;
const WITH_AUDIO = [0, 3, 10, 13, 23];

// The loudest sample of 16-bit little-endian PCM frames.
function peakSample(frames) {
  let peak = 0;
  for (const frame of frames) {
    for (let at = 0; at + 1 < frame.length; at += 2) peak = Math.max(peak, Math.abs(frame.readInt16LE(at)));
  }
  return peak;
}

describe('page controls', { timeout: 440000, skip }, () => {
  let road;
  let main;

  const screenshot = (name) => main.screenshot({ path: path.join(road.session.outputDir, `${name}.png`) });
  const hotkeyText = () => main.$eval(RECORDING_HOTKEY, (button) => button.textContent);
  // The heights of the live meter's bars in the open microphone dialog.
  const meterBars = () =>
    main.$$eval('.mic-meter[data-live] .mic-meter-bar', (bars) => bars.map((bar) => parseFloat(bar.style.height)));

  before(async () => {
    road = await startDictationRoad('pages-controls', { secondMicrophone: true });
    main = road.main;
    await openPage(main, 'Settings');
    await waitForContent(main, 'the settings page', 'Recording');
  });

  after(async () => {
    await stopDictationRoad(road);
  });

  it('takes Right Control pressed alone as the recording hotkey, which then starts a recording', async () => {
    // Right Control does nothing yet.
    assert.notEqual(await hotkeyText(), 'Right Control');
    await prepareField(road);
    await clearFlow(road);
    await pressShortcut(road, RIGHT_CONTROL);
    await sleep(1500);
    assert.ok(!(await flowTypes(road)).includes('power-profile-session-started'), 'Right Control started a recording before it was chosen');

    const [mainWindow] = await waitForWindows(road.session, 'ZARN Voice');
    await road.x11('xdotool', ['windowactivate', '--sync', mainWindow]);
    await main.click(RECORDING_HOTKEY);
    await main.waitForSelector(`${RECORDING_HOTKEY}.recording`);
    await road.x11('xdotool', ['keydown', RIGHT_CONTROL]);
    await sleep(150);
    await road.x11('xdotool', ['keyup', RIGHT_CONTROL]);
    await waitFor('the captured hotkey', async () => (await hotkeyText()) === 'Right Control');
    assert.equal(await main.$(`${RECORDING_HOTKEY}.recording`), null, 'the capture ended');
    await screenshot('settings-hotkey-captured');

    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    await recordUntilRecording(road, RIGHT_CONTROL);
    await sleep(1000);
    await pressShortcut(road, RIGHT_CONTROL);
    await idle(road);
    assert.equal(road.relay.sessions.length, 1);
  });

  it('records from the second source once it is picked in the dialog, whose meter follows it', async () => {
    // Only the second source speaks: speech in the recording can only come from it.
    road.microphone.silence();
    road.secondMicrophone.speak();
    assert.match(await road.x11('pactl', ['info']), /^Default Source: mic$/m, 'unpicked, the recording would come from the silent source');
    const picker = 'button.mic-picker-button';
    const second = '[role="radio"].mic-option';
    await main.click(picker);
    const secondOption = await waitFor('the second source in the dialog', async () => {
      const options = await main.$$(second);
      for (const option of options) {
        if ((await option.evaluate((element) => element.textContent)).includes('mic2.fifo')) return option;
      }
      return null;
    });
    await secondOption.click();
    await waitFor('the picked source on the button', async () =>
      (await main.$eval(picker, (button) => button.textContent)).includes('mic2.fifo'));

    // Open again: the picked source is the selected one and its meter moves while it plays.
    await main.click(picker);
    await waitFor('the second source selected', () =>
      main.$$eval('[role="radio"][aria-checked="true"]', (options) => options.some((option) => option.textContent.includes('mic2.fifo'))));
    await waitFor('the meter to move', async () => Math.max(...(await meterBars())) > 6, { timeoutMs: 15000 });
    await screenshot('settings-microphone-dialog');
    road.secondMicrophone.silence();
    await waitFor('the meter to fall with the source', async () => Math.max(...(await meterBars())) < 3.5, { timeoutMs: 15000 });
    road.secondMicrophone.speak();
    await main.keyboard.press('Escape');
    await waitFor('the dialog to close', async () => (await main.$(second)) === null);

    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    try {
      await recordUntilRecording(road, RIGHT_CONTROL);
      await sleep(2500);
      await pressShortcut(road, RIGHT_CONTROL);
      await idle(road);
    } finally {
      road.microphone.speak();
    }
    const [session] = road.relay.sessions;
    assert.ok(session, 'the recording reached the relay');
    const peak = peakSample(session.frames);
    assert.ok(peak > 2000, `the recording peaked at ${peak}: not the speech of the second source`);
  });

  async function sql(verb, query, values = []) {
    const answer = await invoke(main, `plugin:sql|${verb}`, { db: HISTORY_DB, query, values });
    assert.equal(answer.ok, true, answer.error);
    return answer.value;
  }
  const drawnRows = () => main.$$eval('.hp-row .hp-text', (texts) => texts.map((text) => text.textContent));
  const rowButton = async (text, label) => {
    const [row] = await main.$$(`xpath/.//article[contains(@class,"hp-row")][.//p[text()=${JSON.stringify(text)}]]`);
    assert.ok(row, `the row "${text}" is drawn`);
    const button = await row.$(`button[aria-label="${label}"]`);
    assert.ok(button, `the row "${text}" has ${label}`);
    return button;
  };

  // A month of dictations kept for 30 days, some with their audio.
  async function seedHistory() {
    await invoke(main, 'plugin:sql|load', { db: HISTORY_DB });
    await sql('execute',
      'CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)');
    // Only these: the dictations of the checks above go.
    await sql('execute', 'DELETE FROM transcription_history');
    const now = Date.now();
    for (let first = 0; first < ENTRIES; first += 500) {
      const indexes = Array.from({ length: 500 }, (_, offset) => first + offset);
      await sql('execute',
        `INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES ${indexes.map(() => '(?, ?, ?, NULL, NULL)').join(', ')}`,
        indexes.flatMap((index) => [entryId(index), entryText(index), new Date(now - 60_000 - Math.floor((index / ENTRIES) * 29 * 86_400_000)).toISOString()]));
    }
    const audio = Array.from({ length: 4000 }, (_, at) => (at * 37) % 256);
    for (const index of WITH_AUDIO) {
      assert.equal((await invoke(main, 'write_dictation_audio', { entryId: entryId(index), audioBytes: audio })).ok, true);
    }
    await main.evaluate(() => window.localStorage.setItem('zarn-voice.history-retention-hours', '720'));
  }

  it('lists 10,000 entries drawing only the rows in sight: scrolled, searched and expanded', async () => {
    await seedHistory();
    await openPage(main, 'History');
    await waitFor('the newest entry at the top', async () => (await drawnRows())[0] === entryText(0));
    const drawn = await drawnRows();
    assert.ok(drawn.length < 60, `${drawn.length} rows drawn of ${ENTRIES}`);
    assert.deepEqual(drawn, drawn.map((_, index) => entryText(index)), 'newest first');
    // The first day's heading, in the system's own format.
    assert.ok(await main.evaluate(() => document.querySelector('.hp-day')?.textContent
      === new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'long', day: 'numeric' }).format(new Date(document.querySelector('.hp-row time').dateTime))));
    await screenshot('history-10000-top');

    // Half-way down, the entries of two weeks ago.
    await main.$eval('.fr-main', (area) => area.scrollTo(0, area.scrollHeight / 2));
    const middle = await waitFor('rows half-way down', async () => {
      const texts = await drawnRows();
      const indexes = texts.map((text) => Number(/^Entry (\d+):/.exec(text)?.[1]));
      return indexes.some((index) => index > ENTRIES / 4 && index < (3 * ENTRIES) / 4) && indexes;
    });
    assert.ok(middle.length < 60, `${middle.length} rows drawn half-way down`);
    assert.deepEqual(middle, [...middle].sort((a, b) => a - b), 'in order, none missing in between');
    assert.equal(middle.at(-1) - middle[0], middle.length - 1);
    await screenshot('history-10000-scrolled');
    await main.$eval('.fr-main', (area) => area.scrollTo(0, 0));

    // The first key of a search already narrows the whole history.
    await main.focus('input[aria-label="Search history"]');
    await main.keyboard.type(PLACE);
    await waitFor('the matches', async () => (await drawnRows())[0] === entryText(3));
    const matches = await drawnRows();
    assert.ok(matches.every((text) => text.includes(PLACE)), matches.join('\n'));
    assert.deepEqual(matches.slice(0, 3), [entryText(3), entryText(13), entryText(23)]);
    await screenshot('history-10000-search');

    // A long entry is clamped to two lines until its text is clicked; the rows under it move down.
    const clamped = entryText(33);
    assert.ok(matches.includes(clamped));
    const boxes = (text) => main.evaluate((wanted) => {
      const texts = [...document.querySelectorAll('.hp-row .hp-text')];
      const at = texts.findIndex((node) => node.textContent === wanted);
      const row = texts[at].closest('.hp-item').getBoundingClientRect();
      const next = texts[at + 1].closest('.hp-item').getBoundingClientRect();
      // One line of the text's font: the height of a one-line copy of it.
      const probe = texts[at].cloneNode();
      probe.textContent = 'x';
      probe.dataset.expanded = 'true';
      texts[at].after(probe);
      const line = probe.getBoundingClientRect().height;
      probe.remove();
      return { lines: texts[at].getBoundingClientRect().height / line, cut: texts[at].scrollHeight > texts[at].clientHeight + 1, rowTop: row.top, rowBottom: row.bottom, nextTop: next.top, expanded: texts[at].getAttribute('aria-expanded') };
    }, text);
    const before = await boxes(clamped);
    assert.ok(before.expanded === 'false' && before.cut && Math.round(before.lines) === 2, JSON.stringify(before));
    await (await main.$(`xpath/.//p[text()=${JSON.stringify(clamped)}]`)).click();
    const after = await waitFor('the row to expand', async () => {
      const box = await boxes(clamped);
      return box.expanded === 'true' && !box.cut && box.lines > 2.5 && box.nextTop >= box.rowBottom - 1 && box;
    });
    // Measured from the row's own top: the click may scroll the list to bring the row into view.
    assert.ok(after.nextTop - after.rowTop > before.nextTop - before.rowTop, JSON.stringify({ before, after }));
    await screenshot('history-10000-expanded');
  });

  it('copies, sends feedback with the kept audio and deletes an entry among 10,000', async () => {
    // Still searching: the entries naming the place, entry 3 first.
    const clipboard = () => road.x11('xclip', ['-selection', 'clipboard', '-o']).then((text) => Buffer.from(text, 'latin1').toString('utf8'), () => '');
    await (await rowButton(entryText(13), 'Copy')).click();
    await waitFor('the entry on the clipboard', async () => (await clipboard()) === entryText(13));

    const since = road.account.requests.length;
    await (await rowButton(entryText(23), 'Feedback')).click();
    await main.waitForSelector('dialog[open] textarea');
    await main.type('dialog[open] textarea', 'The place name is right');
    await main.locator('dialog[open] button::-p-text(Save feedback)').click();
    await waitFor('the dialog to close', async () => (await main.$('dialog[open]')) === null);
    const [sent] = road.account.requests.slice(since).filter((request) => request.method === 'POST' && request.pathname === '/api/v1/dictation-feedback');
    assert.ok(sent, 'the feedback reached the service');
    const parts = Object.fromEntries(sent.body.parts.map((part) => [part.name, part]));
    assert.equal(parts.message.value, 'The place name is right');
    assert.equal(parts.transcriptText.value, entryText(23));
    const kept = await invoke(main, 'read_dictation_audio', { entryId: entryId(23) });
    assert.equal(parts.audio?.filename, `zarn-dictation-${entryId(23)}.wav`);
    assert.deepEqual([...parts.audio.value.bytes], kept.value);
    assert.deepEqual(await sql('select', 'SELECT feedback FROM transcription_history WHERE id = ?', [entryId(23)]), [{ feedback: 'The place name is right' }]);

    const audio = (await invoke(main, 'get_dictation_audio_path', { entryId: entryId(3) })).value;
    assert.ok(audio && fs.existsSync(audio));
    await (await rowButton(entryText(3), 'Delete')).click();
    await main.locator('button::-p-text(Delete record)').click();
    await waitFor('the row to go', async () => (await drawnRows())[0] === entryText(13));
    assert.deepEqual(await sql('select', 'SELECT COUNT(*) AS count FROM transcription_history'), [{ count: ENTRIES - 1 }]);
    await waitFor('its audio to go', () => !fs.existsSync(audio));
  });

  it('adds a dictation made while the page is open at the top, keeping the rows drawn', async () => {
    const search = 'input[aria-label="Search history"]';
    await main.$eval(search, (input) => input.select());
    await main.keyboard.press('Backspace');
    await waitFor('the whole list back', async () => (await drawnRows())[0] === entryText(0));
    // Each drawn row's element, marked: a list drawn anew would make new ones.
    await main.$$eval('.hp-row', (rows) => rows.forEach((row) => { row.e2eMark = true; }));
    const spoken = 'Dictated while the history was open';
    await prepareField(road);
    await clearFlow(road);
    road.relay.reset();
    road.relay.script({ finalText: spoken });
    await recordUntilRecording(road, RIGHT_CONTROL);
    await sleep(1200);
    await pressShortcut(road, RIGHT_CONTROL);
    await idle(road);
    await waitFor('the dictation at the top', async () => (await drawnRows())[0] === spoken, { timeoutMs: 10000 });
    const rows = await main.$$eval('.hp-row', (all) => all.map((row) => ({ text: row.querySelector('.hp-text').textContent, marked: row.e2eMark === true })));
    assert.ok(rows.length < 60, `${rows.length} rows drawn`);
    assert.deepEqual(rows[1], { text: entryText(0), marked: true });
    assert.deepEqual(rows.slice(1, -2).filter((row) => !row.marked), [], 'the rows drawn before were kept');
    assert.ok(!(await contentText(main)).includes('Loading history'));
    await screenshot('history-10000-dictated');
  });
});
