// How long the real program takes to read the text around the caret of a GTK field in front
// (`get_surrounding_text`, the command of the start-time app capture), and how often the answer
// holds the field's text. Before each read a key is typed into the field, as a person types just
// before dictating, and 100 ms pass.
// Usage: node bench/text_context_reads.mjs [reads]   (default 100; needs a build against the
// doubles, as the end-to-end tests: ZARN_UI_API_BASE_URL set as for ctest, default
// http://127.0.0.1:13388)
import fs from 'node:fs';
import path from 'node:path';

process.env.ZARN_UI_API_BASE_URL ??= 'http://127.0.0.1:13388';

const { fieldText, prepareField, startDictationRoad, stopDictationRoad } = await import('../tests/e2e/dictationRoad.mjs');
const { invoke, sleep, waitFor } = await import('../tests/e2e/harness.mjs');

const reads = Number(process.argv[2] ?? 100);

const sorted = (values) => [...values].sort((a, b) => a - b);
// The nearest-rank percentile.
const percentile = (values, p) => sorted(values)[Math.max(0, Math.ceil((p / 100) * values.length) - 1)];

const road = await startDictationRoad('bench-text-context-reads', { gtkField: true });
const results = [];
try {
  await prepareField(road);
  for (let read = 0; read < reads; read += 1) {
    const before = fieldText(road);
    await road.x11('xdotool', ['type', 'x']);
    await waitFor('the typed key in the field', () => fieldText(road) === `${before}x`);
    await sleep(100);
    const askedAt = Date.now();
    const answer = await invoke(road.main, 'get_surrounding_text', {});
    results.push({ ms: Date.now() - askedAt, read: answer.value?.contextBefore === fieldText(road) });
    process.stdout.write('.');
  }
} finally {
  await stopDictationRoad(road);
}
process.stdout.write('\n');

const times = results.map((r) => r.ms);
const summary = {
  reads: results.length,
  ms: { min: Math.min(...times), median: percentile(times, 50), p95: percentile(times, 95), max: Math.max(...times) },
  within300ms: times.filter((ms) => ms <= 300).length,
  answeredTheText: results.filter((r) => r.read).length,
};
const outputDir = path.join(process.cwd(), 'tests', 'e2e', 'output', 'bench-text-context-reads');
fs.mkdirSync(outputDir, { recursive: true });
fs.writeFileSync(path.join(outputDir, 'text-context-reads.json'), `${JSON.stringify({ summary, results }, null, 2)}\n`);
console.log(JSON.stringify(summary, null, 2));
