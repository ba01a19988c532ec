// Whether anything was said, judged locally from the capture's level events (one per 100 ms
// of audio), so a silent recording is never uploaded.
export interface LevelSample {
  elapsedMs: number;
  rms: number | null;
  db: number;
}

export type SilenceReason =
  | "too-short-duration"
  | "missing-peak-data"
  | "no-signal"
  | "below-peak-threshold"
  | "above-peak-threshold";

export interface PeakSummary {
  peakRms: number | null;
  peakDb: number | null;
  untrimmedPeakDb: number | null;
  totalSampleCount: number;
  analyzedSampleCount: number;
  usedEdgeTrim: boolean;
}

export interface SilenceDiagnostics extends PeakSummary {
  durationMs: number;
  thresholdDb: number;
  isSilent: boolean;
  reason: SilenceReason;
}

export const SILENCE_THRESHOLD_DB = -48;
const MIN_DURATION_MS = 100;
const EDGE_TRIM_MS = 250;
const TRIM_ABOVE_MS = 500;
const NO_SIGNAL_DB = -99;
const FLOOR_DB = -100;

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function dbOfRms(rms: unknown): number {
  return finite(rms) && rms > 0 ? 20 * Math.log10(rms) : FLOOR_DB;
}

function peakOf(samples: LevelSample[]): LevelSample | null {
  let peak: LevelSample | null = null;
  for (const sample of samples) if (!peak || sample.db > peak.db) peak = sample;
  return peak;
}

export function summarizePeaks(raw: LevelSample[], durationMs: number): PeakSummary {
  if (raw.length === 0) {
    return { peakRms: null, peakDb: null, untrimmedPeakDb: null, totalSampleCount: 0, analyzedSampleCount: 0, usedEdgeTrim: false };
  }
  const samples = raw.map((sample) => {
    const rms = finite(sample.rms) ? sample.rms : null;
    return { elapsedMs: sample.elapsedMs, rms, db: finite(sample.db) ? sample.db : dbOfRms(rms) };
  });
  const trimmed =
    durationMs > TRIM_ABOVE_MS
      ? samples.filter((sample) => sample.elapsedMs >= EDGE_TRIM_MS && sample.elapsedMs <= durationMs - EDGE_TRIM_MS)
      : [];
  const usedEdgeTrim = trimmed.length > 0;
  const analyzed = usedEdgeTrim ? trimmed : samples;
  const peak = peakOf(analyzed);
  return {
    peakRms: peak?.rms ?? null,
    peakDb: peak?.db ?? null,
    untrimmedPeakDb: peakOf(samples)?.db ?? null,
    totalSampleCount: samples.length,
    analyzedSampleCount: analyzed.length,
    usedEdgeTrim,
  };
}

export function analyzeSilence(samples: LevelSample[], durationMs: number): SilenceDiagnostics {
  const summary = summarizePeaks(samples, durationMs);
  const verdict = (isSilent: boolean, reason: SilenceReason): SilenceDiagnostics => ({
    durationMs,
    ...summary,
    thresholdDb: SILENCE_THRESHOLD_DB,
    isSilent,
    reason,
  });
  if (durationMs < MIN_DURATION_MS) return verdict(true, "too-short-duration");
  const peakDb = finite(summary.peakDb) ? summary.peakDb : summary.peakRms !== null ? dbOfRms(summary.peakRms) : null;
  if (peakDb === null) return verdict(false, "missing-peak-data");
  const silent = peakDb < SILENCE_THRESHOLD_DB;
  if ((summary.untrimmedPeakDb ?? peakDb) <= NO_SIGNAL_DB) return verdict(true, "no-signal");
  return verdict(silent, silent ? "below-peak-threshold" : "above-peak-threshold");
}

export type SilenceNoticeKind = "no-speech" | "no-signal-clamshell" | "no-signal";

export interface LidMicState {
  clamshellClosed: boolean | null;
  defaultInputIsBuiltIn: boolean | null;
}

export function silenceNoticeKind(reason: SilenceReason, followedSystemDefaultInput: boolean, lid: LidMicState): SilenceNoticeKind {
  if (reason !== "no-signal") return "no-speech";
  if (followedSystemDefaultInput && lid.clamshellClosed === true && lid.defaultInputIsBuiltIn === true) {
    return "no-signal-clamshell";
  }
  return "no-signal";
}

export const SILENCE_NOTICES: Record<SilenceNoticeKind, { titleKey: string; textKey: string; autoHideMs: number }> = {
  "no-speech": { titleKey: "desktop:recording.noSpeechTitle", textKey: "desktop:recording.noSpeechMessage", autoHideMs: 3_000 },
  "no-signal-clamshell": {
    titleKey: "desktop:recording.noSignalTitle",
    textKey: "desktop:recording.noSignalClamshellMessage",
    autoHideMs: 8_000,
  },
  "no-signal": { titleKey: "desktop:recording.noSignalTitle", textKey: "desktop:recording.noSignalMessage", autoHideMs: 8_000 },
};
