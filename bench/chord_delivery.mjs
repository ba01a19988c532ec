// What becomes of dictations by target, trigger and action, in the real program with a relay
// double that answers at once: for each row (the text field × the trigger × a tap of 120 ms or a
// hold of 1.5 s, keys pressed as a person does), how many texts were pasted, how many copied
// instead, how many pastes waited for the user's keys to come up, how many the page took as a
// hold-to-talk release (and how many taps the stand-in keyboard itself held 300 ms or more, by
// the keys' own times, where the events carry them), and how often the relay got the field's
// text with the start and with the stop. Targets: a GTK 3 entry, a GTK 3 text view and a Qt
// field; triggers: Ctrl+Shift+Space (a key grab) and Right Control (the keyboard hook, no grab;
// it drives the formatted dictation here). A hold of Right Control starts a dictation the next
// tap stops (it has no release). Rows run in turn, one dictation of each at a time, so that the
// machine's load falls on all rows alike. Then, for each target and trigger, the "back to back"
// rows dictate as many texts in a row, each next press 100–200 ms after the text before it
// arrived, so that it meets that text's paste (the start and stop context is not counted there).
// Usage: node bench/chord_delivery.mjs [runs per row, default 30] [--rows TEXT] [--busy] [--label NAME]
//   --rows keeps only the rows whose name contains TEXT (e.g. "GTK entry"); --busy keeps every
//   core busy meanwhile; --label names the run's output (tests/e2e/output/bench-chord-delivery-
//   NAME/), so that two programs can be measured at once, each in a network namespace of its
//   own. Needs a build against the doubles, as the end-to-end tests:
//   ZARN_UI_API_BASE_URL as for ctest (default http://127.0.0.1:13388); ZARN_PROGRAM names
//   another program than build-test's.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

process.env.ZARN_UI_API_BASE_URL ??= 'http://127.0.0.1:13388';

const { dictateBackToBack, dictateOnce, FIELD_TEXT, pasteKeyWaitLines, RIGHT_CONTROL_TRIGGER, setFormattedTrigger, SHORTCUT_TRIGGER, startDictationRoad, startTextField, stopDictationRoad } =
  await import('../tests/e2e/dictationRoad.mjs');

const options = process.argv.slice(2);
const optionValue = (name) => (options.includes(name) ? options[options.indexOf(name) + 1] : undefined);
const runs = Number(options.find((option, i) => /^\d+$/.test(option) && !['--rows', '--label'].includes(options[i - 1])) ?? 30);
const rowFilter = optionValue('--rows') ?? '';
const busy = options.includes('--busy');
const runName = `bench-chord-delivery-${optionValue('--label') ?? 'build-test'}`;

const road = await startDictationRoad(runName);
const loops = busy ? os.cpus().map(() => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' })) : [];
const rows = [];
try {
  const fields = [{ name: 'Qt field', window: road.fieldWindow, report: road.report }];
  for (const [name, multiline] of [['GTK entry', false], ['GTK text view', true]]) {
    const report = path.join(road.session.root, `${multiline ? 'gtk-view' : 'gtk-entry'}.txt`);
    fields.push({ name, ...(await startTextField(road, { gtk: true, multiline, text: FIELD_TEXT, report })) });
  }
  await setFormattedTrigger(road, 'right_control', '');
  for (const field of fields) {
    for (const trigger of [SHORTCUT_TRIGGER, RIGHT_CONTROL_TRIGGER]) {
      for (const action of ['tap', 'hold']) {
        const name = `${field.name} · ${trigger.name} · ${action}`;
        if (name.includes(rowFilter)) rows.push({ name, field, trigger, action, outcomes: [] });
      }
    }
  }
  const series = [];
  for (const field of fields) {
    for (const trigger of [SHORTCUT_TRIGGER, RIGHT_CONTROL_TRIGGER]) {
      const name = `${field.name} · ${trigger.name} · back to back`;
      if (name.includes(rowFilter)) series.push({ name, field, trigger });
    }
  }
  for (let run = 0; run < runs; run += 1) {
    for (const row of rows) {
      const waitsBefore = pasteKeyWaitLines(road).length;
      const outcome = await dictateOnce(road, row.field, row.trigger, row.action, `Take ${run + 1}.`);
      row.outcomes.push({ ...outcome, keysWaited: pasteKeyWaitLines(road).length > waitsBefore });
    }
    process.stdout.write('.');
  }
  for (const row of series) {
    const waitsBefore = pasteKeyWaitLines(road).length;
    const outcome = await dictateBackToBack(road, row.field, row.trigger, runs);
    rows.push({ ...row, series: { ...outcome, keysWaited: pasteKeyWaitLines(road).length - waitsBefore } });
    process.stdout.write('.');
  }
} finally {
  for (const loop of loops) loop.kill('SIGKILL');
  await stopDictationRoad(road);
}
process.stdout.write('\n');

const count = (outcomes, test) => outcomes.filter(test).length;
const table = rows.map(({ name, outcomes, series: run }) => (run
  ? {
    row: name,
    dictations: run.decisions.length,
    pasted: run.fieldHoldsThePasted ? run.pasted : `${run.pasted} (not all in the field)`,
    copied: run.decisions.filter((decision) => decision.outcome === 'copied').length,
    keysWaited: run.keysWaited,
    takenAsHold: '–',
    slowTaps: '–',
    startContext: '–',
    stopContext: '–',
  }
  : {
    row: name,
    dictations: outcomes.length,
    pasted: count(outcomes, (o) => o.pastedOnce),
    copied: count(outcomes, (o) => o.copied),
    keysWaited: count(outcomes, (o) => o.keysWaited),
    takenAsHold: count(outcomes, (o) => o.takenAsHold),
    // Taps whose keys the stand-in keyboard itself kept down 300 ms or more, by the keys' times.
    slowTaps: count(outcomes, (o) => o.keyHoldMs !== null && o.keyHoldMs >= 300 && !name.endsWith('hold')),
    startContext: count(outcomes, (o) => o.startContext),
    stopContext: count(outcomes, (o) => o.stopContext),
  }));
const program = process.env.ZARN_PROGRAM ?? 'build-test';
fs.writeFileSync(path.join(road.session.outputDir, 'chord-delivery.json'), `${JSON.stringify({ program, busy, table, rows: rows.map(({ name, outcomes, series: run }) => ({ name, outcomes, series: run })) }, null, 2)}\n`);
console.log(`| target · trigger · action | dictations | pasted | copied | pastes that waited for the user's keys | taken as a hold (taps the keyboard itself held 300 ms or more) | start / stop context read |`);
console.log('|---|---|---|---|---|---|---|');
for (const r of table) {
  console.log(`| ${r.row} | ${r.dictations} | ${r.pasted} | ${r.copied} | ${r.keysWaited} | ${r.takenAsHold} (${r.slowTaps}) | ${r.startContext} / ${r.stopContext} |`);
}
