// The settings page's own controls in the real program on the dictation road: the recording
// hotkey is captured from a key pressed through XTest and the keyboard hook then answers it, and
// the microphone picked in the dialog (its meter following that source) is the one recorded.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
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
import { sleep, waitFor, waitForWindows } from './harness.mjs';
import { openPage, waitForContent } from './pageNav.mjs';

const RIGHT_CONTROL = 'Control_R';
const RECORDING_HOTKEY = 'button[aria-label="Faithful Dictation Shortcut"]';

// The loudest sample of 16-bit little-endian PCM frames.
function peakSample(frames) {
  let peak = 0;
  for (const frame of frames) {
    for (let at = 0; at + 1 < frame.length; at += 2) peak = Math.max(peak, Math.abs(frame.readInt16LE(at)));
  }
  return peak;
}

describe('settings controls', { timeout: 280000, skip }, () => {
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
});
