import { describe, expect, it } from "vitest";

import { analyzeSilence, dbOfRms, type LevelSample, silenceNoticeKind } from "./silence";

// Samples at the given times, all at the given level in dB.
const at = (db: number, ...times: number[]): LevelSample[] =>
  times.map((elapsedMs) => ({ elapsedMs, rms: 10 ** (db / 20), db }));

describe("silence verdict", () => {
  it.each([
    ["an 80 ms recording, whatever it holds", at(-10, 10, 50), 80, true, "too-short-duration"],
    ["no samples at all (events lost)", [], 2_000, false, "missing-peak-data"],
    ["every rms 0", [0, 100, 200].map((elapsedMs) => ({ elapsedMs, rms: 0, db: dbOfRms(0) })), 300, true, "no-signal"],
    ["a peak of exactly -48 dB", at(-48, 100, 200), 400, false, "above-peak-threshold"],
    ["a peak of -48.5 dB", at(-48.5, 100, 200), 400, true, "below-peak-threshold"],
    ["a click in the first 250 ms, -70 dB after", [...at(-5, 100), ...at(-70, 300, 900, 1_500)], 2_000, true, "below-peak-threshold"],
    ["speech in the middle", [...at(-70, 300), ...at(-20, 900)], 2_000, false, "above-peak-threshold"],
  ])("%s", (_, samples, durationMs, isSilent, reason) => {
    expect(analyzeSilence(samples, durationMs)).toMatchObject({ isSilent, reason, thresholdDb: -48, durationMs });
  });

  it("analyses a 400 ms recording without trimming", () => {
    expect(analyzeSilence(at(-20, 0, 100, 200, 300, 400), 400)).toMatchObject({
      analyzedSampleCount: 5,
      usedEdgeTrim: false,
    });
  });

  it("trims 250 ms at both ends of a 600 ms recording, unless nothing would be left", () => {
    const trimmed = analyzeSilence([...at(-60, 100, 200, 400, 500), ...at(-30, 300)], 600);
    expect(trimmed).toMatchObject({ analyzedSampleCount: 1, totalSampleCount: 5, usedEdgeTrim: true, peakDb: -30 });
    expect(analyzeSilence(at(-30, 100, 550), 600)).toMatchObject({ analyzedSampleCount: 2, usedEdgeTrim: false });
  });

  it("keeps the earliest sample of equal peaks and reads a missing rms as -100 dB", () => {
    const samples: LevelSample[] = [
      { elapsedMs: 300, rms: 0.1, db: -20 },
      { elapsedMs: 400, rms: 0.2, db: -20 },
      { elapsedMs: 500, rms: null, db: Number.NaN },
    ];
    const result = analyzeSilence(samples, 1_000);
    expect(result.peakRms).toBe(0.1);
    expect(analyzeSilence([{ elapsedMs: 300, rms: null, db: Number.NaN }], 1_000)).toMatchObject({
      peakDb: -100,
      reason: "no-signal",
    });
  });

  it.each([
    ["below-peak-threshold", true, true, true, "no-speech"],
    ["no-signal", true, true, true, "no-signal-clamshell"],
    ["no-signal", false, true, true, "no-signal"],
    ["no-signal", true, null, true, "no-signal"],
    ["no-signal", true, true, false, "no-signal"],
  ] as const)("a %s recording (default input %s, lid closed %s, built-in %s) gets the %s notice", (reason, followed, lid, builtIn, kind) => {
    expect(silenceNoticeKind(reason, followed, { clamshellClosed: lid, defaultInputIsBuiltIn: builtIn })).toBe(kind);
  });
});
