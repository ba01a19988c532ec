// Latency of the dictation road's end in the real program: the time from the second shortcut
// press (through XTest) to the relay's text in a real Qt text field, with a relay double that
// answers at once, and how much of it goes to the delivery barrier (the stop until every frame
// was handed to the relay client and the silence check passed), the paste (paste command sent
// until the text is in the field) and the clipboard restore after it (text in the field until
// the paste command returned).
// Times come from the recording-flow trail of the main page and the field's own change report,
// both on this machine's wall clock.
// Usage: node bench/dictation_latency.mjs [runs]   (needs a build against the doubles, as the
// end-to-end tests: ZARN_UI_API_BASE_URL set as for ctest, default http://127.0.0.1:13388)
import fs from 'node:fs';
import path from 'node:path';

process.env.ZARN_UI_API_BASE_URL ??= 'http://127.0.0.1:13388';

const { FIELD_TEXT, fieldText, flow, idle, pressShortcut, startDictationRoad, startRecordingIntoField, stopDictationRoad } =
  await import('../tests/e2e/dictationRoad.mjs');
const { sleep } = await import('../tests/e2e/harness.mjs');

const runs = Number(process.argv[2] ?? 20);
const TEXT = 'Latency check';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function oneRun(road) {
  await startRecordingIntoField(road, TEXT);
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
  if (textAt === null) throw new Error('the text never reached the field');
  await idle(road);
  const at = Object.fromEntries((await flow(road)).map((entry) => [entry.type, entry.timestamp]));
  const needed = ['toggle-stop-recording-resolved', 'toggle-transcribe-started', 'toggle-paste-started', 'toggle-paste-succeeded'];
  for (const type of needed) if (at[type] === undefined) throw new Error(`no ${type} in the recording flow`);
  return {
    pressToText: textAt - pressedAt,
    barrier: at['toggle-transcribe-started'] - at['toggle-stop-recording-resolved'],
    paste: textAt - at['toggle-paste-started'],
    restore: at['toggle-paste-succeeded'] - textAt,
  };
}

const road = await startDictationRoad('bench-dictation-latency');
const results = [];
try {
  for (let run = 0; run < runs; run += 1) {
    results.push(await oneRun(road));
    process.stdout.write('.');
  }
} finally {
  await stopDictationRoad(road);
}
process.stdout.write('\n');

const summary = { runs: results.length };
for (const key of ['pressToText', 'barrier', 'paste', 'restore']) summary[`${key}_median_ms`] = median(results.map((r) => r[key]));
const total = summary.pressToText_median_ms;
summary.barrier_fraction = +(summary.barrier_median_ms / total).toFixed(3);
summary.paste_fraction = +(summary.paste_median_ms / total).toFixed(3);
// The restore follows the text's arrival; its share is of press-to-paste-returned.
summary.restore_fraction_of_press_to_paste_returned = +(summary.restore_median_ms / (total + summary.restore_median_ms)).toFixed(3);
const outputDir = path.join(process.cwd(), 'tests', 'e2e', 'output', 'bench-dictation-latency');
fs.mkdirSync(outputDir, { recursive: true });
fs.writeFileSync(path.join(outputDir, 'dictation-latency.json'), `${JSON.stringify({ summary, results }, null, 2)}\n`);
console.log(JSON.stringify(summary, null, 2));
