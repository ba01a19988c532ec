// The four small windows' pages in the real program: each shown by its native command, fed as
// the native side feeds it, and photographed into tests/e2e/output/small-windows/ for a person
// to look at.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, Session, sleep, testBuild, waitFor } from './harness.mjs';

const PAGE = 'zarn://localhost/index.html';

describe('small windows', { timeout: 240000 }, () => {
  let session;
  let app;
  let main;
  const pages = {};

  before(async () => {
    session = await new Session('small-windows').start();
    app = await session.launch();
    await app.connect();
    main = await app.page((url) => url === PAGE);
    for (const label of ['recording-overlay', 'escape-cancel-notification', 'transcription-notification', 'permission-restart-notification']) {
      pages[label] = await app.page(`${PAGE}#${label}`);
      // Listeners are attached once the page has rendered.
      await waitFor(`the ${label} page`, () => pages[label].evaluate(() => document.querySelector('.sw-page') !== null));
    }
  });

  after(async () => {
    await session?.stop();
  });

  // This server's OpenGL is Mesa's software rasterizer: the windows compose in raster, and the
  // transparency and shapes checked below are those of that path.
  it('composes its windows in raster where OpenGL is drawn by the processor', () => {
    assert.match(app.log(), /OpenGL renderer "(llvmpipe|softpipe)[^"]*": the windows compose in raster/);
  });

  // Libraries that serve a moment of the day (an update's transfer, the keyring of a signed-in
  // user, the microphone and the recording at a press, another program's text at a paste) are
  // opened when that moment comes, not loaded into every start and held all day.
  it('holds no library it opens only when needed', () => {
    const maps = fs.readFileSync(`/proc/${app.programPid}/maps`, 'utf8');
    for (const library of ['/libcurl.so', '/libsecret-1.so', '/libpulse.so', '/libsndfile.so', '/libatspi.so', '/libgobject-2.0.so']) {
      assert.equal(maps.includes(library), false, `${library} is loaded at the start`);
    }
  });

  async function photograph(label, name) {
    // Let the meter and the animations draw a few frames first.
    await sleep(250);
    await pages[label].screenshot({ path: path.join(session.outputDir, `${name}.png`), omitBackground: true });
  }

  async function ok(command, args = {}) {
    const answer = await invoke(main, command, args);
    assert.equal(answer.ok, true, `${command}: ${answer.error}`);
    return answer.value;
  }

  // This X server runs no compositing manager: the transparent corners around a small window's
  // pill would show black, so the window is cut to its pill and the desktop shows around it.
  const DESKTOP = '#2a6f97';
  const STAND_IN_COMPOSITOR = process.env.ZARN_E2E_STAND_IN_COMPOSITOR ?? path.join(testBuild, 'tests', 'e2e', 'zarn-e2e-stand-in-compositor');
  const WINDOW_SHOT = process.env.ZARN_E2E_WINDOW_SHOT ?? path.join(testBuild, 'tests', 'e2e', 'zarn-e2e-window-shot');
  const paintDesktop = () => execFileSync('xsetroot', ['-solid', DESKTOP], { env: session.baseEnv() });
  // What the screen shows where the window lies, photographed into the output folder.
  const screenShot = (title, name) =>
    JSON.parse(execFileSync(WINDOW_SHOT, [title, path.join(session.outputDir, `${name}.png`)], { env: session.baseEnv() }).toString());

  // `label`: the window's page, whose pill the shape must span (to a pixel's rounding).
  async function assertCutToPill(title, name, label) {
    let shot;
    let pill;
    await waitFor(`${title} cut to its pill`, async () => {
      pill = await pages[label].evaluate(() => {
        const box = document.querySelector('.sw-pill')?.getBoundingClientRect();
        return box && [box.left, box.top, box.right, box.bottom];
      });
      shot = screenShot(title, name);
      const [x, y, width, height] = shot.shapeBox ?? [];
      return shot.found && shot.shaped && shot.corners.every((corner) => corner === DESKTOP)
        && pill && [x, y, x + width, y + height].every((edge, i) => Math.abs(edge - pill[i]) <= 1)
        // and the dark pill still shows
        && shot.darkShare > 0.1;
    }, { timeoutMs: 5000 }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify({ shot, pill })}`));
  }

  async function startStandInCompositor() {
    const compositor = spawn(STAND_IN_COMPOSITOR, [], { env: session.baseEnv(), stdio: ['ignore', 'pipe', 'inherit'] });
    await new Promise((resolve, reject) => {
      compositor.stdout.on('data', (chunk) => chunk.toString().includes('ready') && resolve());
      compositor.once('exit', (code) => reject(new Error(`the stand-in compositor exited with ${code}`)));
    });
    return compositor;
  }

  const text = (label, selector) => pages[label].evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);

  it('draws the kit\'s soft colours in the shipped web engine', async () => {
    await main.evaluate(() => {
      const probe = document.createElement('div');
      probe.id = 'kit-colour-probe';
      probe.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;display:flex;gap:8px;padding:12px;background:#fff';
      probe.innerHTML = '<a class="zk-nav-item" aria-current="page">Current page</a><a class="zk-nav-item">Other page</a>'
        + '<button class="zk-button" data-kind="secondary">Secondary</button>';
      document.body.append(probe);
    });
    // Hover as the engine itself resolves it.
    const devtools = await main.target().createCDPSession();
    await devtools.send('DOM.enable');
    await devtools.send('CSS.enable');
    const { root } = await devtools.send('DOM.getDocument');
    for (const selector of ['#kit-colour-probe .zk-nav-item:not([aria-current])', '#kit-colour-probe .zk-button']) {
      const { nodeId } = await devtools.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      await devtools.send('CSS.forcePseudoState', { nodeId, forcedPseudoClasses: ['hover'] });
    }
    const colours = await main.evaluate(() => [...document.querySelectorAll('#kit-colour-probe > *')].map((element) => {
      const style = getComputedStyle(element);
      return { text: style.color, background: style.backgroundColor };
    }));
    await main.screenshot({ path: path.join(session.outputDir, 'kit-soft-colours.png'), clip: { x: 0, y: 0, width: 420, height: 70 } });
    await main.evaluate(() => document.getElementById('kit-colour-probe').remove());
    await devtools.detach();

    for (const { text, background } of colours) {
      assert.equal(text, 'rgb(22, 22, 22)');
      // A faint tint of the text colour, never the text colour itself.
      const alpha = Number(/rgba\(22, 22, 22, ([\d.]+)\)/.exec(background)?.[1]);
      assert.ok(alpha > 0 && alpha < 0.15, `background ${background}`);
    }
  });

  it('loads the small pages only after the main page painted', async () => {
    // They share the main page's renderer; the user waits for the main page only.
    const painted = await main.evaluate(() => {
      const entry = performance.getEntriesByName('first-contentful-paint')[0];
      return entry ? performance.timeOrigin + entry.startTime : null;
    });
    assert.ok(painted, 'the main page painted');
    for (const [label, page] of Object.entries(pages)) {
      const started = await page.evaluate(() => performance.timeOrigin);
      assert.ok(started >= painted, `${label} started loading ${(painted - started).toFixed(0)} ms before the main page painted`);
    }
  });

  it('keeps every small page transparent', async () => {
    for (const page of Object.values(pages)) {
      const backgrounds = await page.evaluate(() =>
        [document.documentElement, document.body, document.getElementById('root')].map((e) => getComputedStyle(e).backgroundColor),
      );
      assert.deepEqual(backgrounds, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    }
  });

  it('shows the level bars of the recording overlay, then processing', async () => {
    await ok('set_recording_overlay_visible', { visible: true, mode: 'recording' });
    for (let i = 0; i < 12; i += 1) {
      await ok('plugin:event|emit', { event: 'recording-overlay-level', payload: { level: 0.8, input_dbfs: -9, low_input: false } });
      await sleep(100);
    }
    const overlay = pages['recording-overlay'];
    await waitFor('the level to arrive', () => overlay.evaluate(() => document.querySelector('.sw-meter')?.dataset.level === '0.8'));
    const heights = await overlay.evaluate(() => [...document.querySelectorAll('.sw-meter-bar')].map((bar) => bar.getBoundingClientRect().height));
    assert.equal(heights.length, 15);
    assert.ok(heights.every((h) => h >= 4 && h <= 28), `bar heights ${heights}`);
    assert.ok(Math.max(...heights) > 14, `a loud level raises the bars: ${heights}`);
    await photograph('recording-overlay', 'overlay-recording');

    await ok('set_recording_overlay_mode', { mode: 'processing' });
    await waitFor('the processing label', async () => (await text('recording-overlay', '.sw-label')) === 'Processing');
    assert.equal(await overlay.evaluate(() => window.__ZARN_RECORDING_OVERLAY_MODE), 'processing');
    await photograph('recording-overlay', 'overlay-processing');
    await ok('set_recording_overlay_visible', { visible: false, mode: null });
  });

  it('cuts the overlay to its pill while no compositor runs, and follows one that starts and stops', async () => {
    paintDesktop();
    await ok('set_recording_overlay_visible', { visible: true, mode: 'recording' });
    await assertCutToPill('Recording Overlay', 'screen-overlay-without-compositor', 'recording-overlay');

    const compositor = await startStandInCompositor();
    // Ended whatever happens here: left running, it would keep every later window whole.
    try {
      let shot;
      await waitFor('the whole window back for the compositor', () => {
        shot = screenShot('Recording Overlay', 'screen-overlay-with-stand-in-compositor');
        return !shot.shaped;
      }, { timeoutMs: 5000 });
      // The stand-in blends nothing: the transparent pixels left for a compositor show black
      // here, about four fifths of the window around the pill. The pill's own light marks (the
      // dot, the icon and the ever-moving meter bars) take 1 to 3 % of it, frame by frame; the
      // desktop showing anywhere around the pill would leave far less than nine tenths dark.
      assert.deepEqual(shot.corners, ['#000000', '#000000', '#000000', '#000000']);
      assert.ok(shot.darkShare > 0.9, JSON.stringify(shot));
    } finally {
      compositor.kill();
    }
    await assertCutToPill('Recording Overlay', 'screen-overlay-after-compositor', 'recording-overlay');

    // Another mode draws a pill of another width: the shape follows it.
    await ok('set_recording_overlay_mode', { mode: 'processing' });
    await waitFor('the processing label', async () => (await text('recording-overlay', '.sw-label')) === 'Processing');
    await assertCutToPill('Recording Overlay', 'screen-overlay-processing-without-compositor', 'recording-overlay');
    await ok('set_recording_overlay_visible', { visible: false, mode: null });
  });

  // The native side shows this window on a person's first Escape press; keys typed through
  // XTEST (all that Xvfb offers) are ignored there, so the window stays hidden and the show
  // event comes over the event bus. A hidden web view draws nothing, so the photograph is
  // taken last, of the same page loaded in the main web view at the window's size.
  it('shows the escape pill with its countdown and hides it after 1.5 s', async () => {
    const escape = pages['escape-cancel-notification'];
    await ok('plugin:event|emit', { event: 'escape-cancel-notification-show', payload: { token: 41 } });
    await waitFor('the escape pill', () => escape.evaluate(() => document.querySelector('[role=progressbar]') !== null), { timeoutMs: 5000 });
    assert.equal(await text('escape-cancel-notification', '.sw-text'), 'Press ESC again to cancel recording');
    const countdown = () => escape.evaluate(() => Number(document.querySelector('[role=progressbar]').getAttribute('aria-valuenow')));
    await waitFor('the countdown to run', async () => {
      const value = await countdown();
      return value > 0 && value < 100;
    });
    await waitFor('the pill to go', () => escape.evaluate(() => document.querySelector('.sw-pill') === null), { timeoutMs: 3000 });
  });

  it('cuts a copyable transcription at 80 characters and copies all of it', async () => {
    const sentence = `${'Dictated words, '.repeat(5)}end.`.slice(0, 81);
    assert.equal(sentence.length, 81);
    await ok('show_transcription_notification', { text: sentence, title: 'Copied', copyable: true });
    await waitFor('the notification', async () => (await text('transcription-notification', '.sw-text')) === `${sentence.slice(0, 80)}...`);
    await photograph('transcription-notification', 'transcription-copyable');
    await assertCutToPill('Transcription Notification', 'screen-transcription-without-compositor', 'transcription-notification');
  });

  it('shows a transcription with quotes, markup and a line separator exactly as sent', async () => {
    const tricky = `She said "it's done" </script><script>window.__injected = 1</script> \\ end\u2028next line`;
    await ok('show_transcription_notification', { text: tricky, copyable: false });
    await waitFor('the passive notice', async () => (await text('transcription-notification', '.sw-text')) === tricky);
    const page = pages['transcription-notification'];
    assert.equal(await page.evaluate(() => window.__ZARN_TRANSCRIPTION_TEXT), tricky);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.sw-page script').length), 0);
    await photograph('transcription-notification', 'transcription-exact-text');
    await ok('hide_transcription_notification');
  });

  it('shows the permission-restart notification and hides it with Later', async () => {
    await ok('show_permission_restart_notification', { permission: 'microphone' });
    const page = pages['permission-restart-notification'];
    await waitFor('the notification', async () => (await text('permission-restart-notification', 'strong')) === 'Microphone access is ready');
    await photograph('permission-restart-notification', 'permission-restart');
    // Its pill has corners of 28 px, not round ends.
    await assertCutToPill('Permission Restart Notification', 'screen-permission-restart-without-compositor', 'permission-restart-notification');
    await page.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Later').click());
    await waitFor('the hide event to clear it', () => page.evaluate(() => document.querySelector('.sw-pill') === null));
    assert.equal(app.isRunning(), true);
  });

  it('photographs the escape pill page at its window size', async () => {
    await main.evaluate(() => {
      location.hash = 'escape-cancel-notification';
      location.reload();
    });
    await waitFor('the page to reload', () => main.evaluate(() => location.hash === '#escape-cancel-notification' && document.querySelector('.sw-page') !== null));
    await main.setViewport({ width: 320, height: 56 });
    await main.evaluate(() => {
      window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN = 42;
      window.dispatchEvent(new CustomEvent('zarn-escape-cancel-notification-show', { detail: { token: 42 } }));
    });
    await sleep(450);
    await main.screenshot({ path: path.join(session.outputDir, 'escape-countdown.png'), omitBackground: true });
  });
});
