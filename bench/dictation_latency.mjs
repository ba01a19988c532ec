// Latency of the dictation road in the real program, with a relay double that answers at once.
// The end: the time from the second shortcut press (through XTest) to the relay's text in a real
// text field, and how much of it goes to the delivery barrier (the stop until every frame was
// handed to the relay client and the silence check passed), the paste (paste command sent until
// the text is in the field) and the clipboard restore after it (text in the field until the
// paste command returned). The first dictation after the program started is reported apart from
// the later ones.
// The start: from the toggle's start until it has both the native recording and the focused
// program's answer (the start-time app capture; the toggle keeps no other press until then), and
// how much of it the native start took.
// A dictation whose text did not reach the field (the program copied it instead, having found no
// focused field) is counted, not timed.
// Times come from the recording-flow trail of the main page and the field's own change report,
// both on this machine's wall clock.
// Usage: node bench/dictation_latency.mjs [runs] [--gtk] [--starts N]
//   runs dictations per program start (default 20), N program starts (default 1); --gtk dictates
//   into a GTK field instead of a Qt one. Needs a build against the doubles, as the end-to-end
//   tests: ZARN_UI_API_BASE_URL set as for ctest, default http://127.0.0.1:13388.
import fs from 'node:fs';
import path from 'node:path';

process.env.ZARN_UI_API_BASE_URL ??= 'http://127.0.0.1:13388';

const { FIELD_TEXT, fieldText, flow, idle, pressShortcut, startDictationRoad, startRecordingIntoField, stopDictationRoad } =
  await import('../tests/e2e/dictationRoad.mjs');
const { sleep } = await import('../tests/e2e/harness.mjs');

const options = process.argv.slice(2);
const gtkField = options.includes('--gtk');
const startsAt = options.indexOf('--starts');
const starts = startsAt >= 0 ? Number(options[startsAt + 1]) : 1;
const runs = Number(options.find((option, i) => /^\d+$/.test(option) && options[i - 1] !== '--starts') ?? 20);
const TEXT = 'Latency check';

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
// The nearest-rank percentile.
const percentile = (values, p) => sorted(values)[Math.max(0, Math.ceil((p / 100) * values.length) - 1)];
const distribution = (values) => (values.length === 0 ? null : {
  count: values.length,
  min: Math.min(...values),
  median: median(values),
  p95: percentile(values, 95),
  max: Math.max(...values),
});

const timesOf = async (road) => Object.fromEntries((await flow(road)).map((entry) => [entry.type, entry.timestamp]));

async function oneRun(road) {
  await startRecordingIntoField(road, TEXT);
  const startedAt = await timesOf(road);
  const start = {
    startToggle: startedAt['power-profile-session-started'] - startedAt['toggle-start-recording'],
    nativeStart: startedAt['recording-started'] - startedAt['recording-start-requested'],
    captureTimedOut: 'toggle-start-app-capture-timeout' in startedAt,
  };
  await sleep(1500);
  const pressedAt = Date.now();
  const pressed = pressShortcut(road);
  let textAt = null;
  const deadline = Date.now() + 20000;
  while (textAt === null && Date.now() < deadline) {
    if (fieldText(road) === `${FIELD_TEXT}${TEXT}`) textAt = Date.now();
    else await sleep(2);
  }
  await pressed;
  await idle(road);
  const at = await timesOf(road);
  // Whether the focused field's text reached the relay with the start and with the stop.
  const [relaySession] = road.relay.sessions;
  start.startContextRead = typeof relaySession?.start?.contextText === 'string';
  start.stopContextRead = typeof relaySession?.stop?.contextBefore === 'string';
  if (textAt === null) return { ...start, pasted: false, copied: 'toggle-copy-succeeded' in at };
  const needed = [
    'toggle-stop-recording', 'toggle-stop-recording-resolved', 'toggle-transcribe-started', 'toggle-transcribe-succeeded',
    'toggle-transcription-complete', 'toggle-paste-started', 'toggle-paste-succeeded',
  ];
  for (const type of needed) if (at[type] === undefined) throw new Error(`no ${type} in the recording flow`);
  return {
    ...start,
    pasted: true,
    pressToText: textAt - pressedAt,
    // The stop's own steps: the stop-time context beside the native stop, the transcription,
    // and the delivery's questions before the paste.
    stopSteps: at['toggle-stop-recording-resolved'] - at['toggle-stop-recording'],
    transcription: at['toggle-transcribe-succeeded'] - at['toggle-transcribe-started'],
    deliveryChecks: at['toggle-paste-started'] - at['toggle-transcription-complete'],
    barrier: at['toggle-transcribe-started'] - at['toggle-stop-recording-resolved'],
    paste: textAt - at['toggle-paste-started'],
    restore: at['toggle-paste-succeeded'] - textAt,
  };
}

const results = [];
for (let programStart = 0; programStart < starts; programStart += 1) {
  const road = await startDictationRoad('bench-dictation-latency', { gtkField });
  try {
    for (let run = 0; run < runs; run += 1) {
      results.push({ programStart, run, ...(await oneRun(road)) });
      process.stdout.write('.');
    }
  } finally {
    await stopDictationRoad(road);
  }
}
process.stdout.write('\n');

const pasted = results.filter((r) => r.pasted);
const firsts = pasted.filter((r) => r.run === 0);
const laters = pasted.filter((r) => r.run > 0);
const summary = { field: gtkField ? 'gtk' : 'qt', programStarts: starts, dictations: results.length };
summary.notPasted = results.length - pasted.length;
summary.first_pressToText_ms = distribution(firsts.map((r) => r.pressToText));
summary.later_pressToText_ms = distribution(laters.map((r) => r.pressToText));
summary.startToggle_ms = distribution(results.map((r) => r.startToggle));
summary.startToggle_within_300_ms = results.filter((r) => r.startToggle <= 300).length;
summary.first_startToggle_ms = distribution(results.filter((r) => r.run === 0).map((r) => r.startToggle));
summary.nativeStart_ms = distribution(results.map((r) => r.nativeStart));
summary.capture_timeouts = results.filter((r) => r.captureTimedOut).length;
summary.startContextRead = results.filter((r) => r.startContextRead).length;
summary.stopContextRead = results.filter((r) => r.stopContextRead).length;
for (const key of ['pressToText', 'stopSteps', 'transcription', 'deliveryChecks', 'barrier', 'paste', 'restore']) {
  summary[`${key}_median_ms`] = median(pasted.map((r) => r[key]));
}
for (const key of ['stopSteps', 'deliveryChecks']) {
  summary[`first_${key}_median_ms`] = median(firsts.map((r) => r[key]));
  summary[`later_${key}_median_ms`] = median(laters.map((r) => r[key]));
}
const total = summary.pressToText_median_ms;
summary.barrier_fraction = +(summary.barrier_median_ms / total).toFixed(3);
summary.paste_fraction = +(summary.paste_median_ms / total).toFixed(3);
// The restore follows the text's arrival; its share is of press-to-paste-returned.
summary.restore_fraction_of_press_to_paste_returned = +(summary.restore_median_ms / (total + summary.restore_median_ms)).toFixed(3);
const outputDir = path.join(process.cwd(), 'tests', 'e2e', 'output', 'bench-dictation-latency');
fs.mkdirSync(outputDir, { recursive: true });
fs.writeFileSync(path.join(outputDir, 'dictation-latency.json'), `${JSON.stringify({ summary, results }, null, 2)}\n`);
console.log(JSON.stringify(summary, null, 2));
