// Acts on the silence verdict of a stopped recording: a silent one is dropped with its files
// and explained by a notice; every verdict is written to the native log.
import { logRecordingFlow } from "../flow/recordingFlow";
import { deleteRecordingQuietly, type RecordingFiles } from "../relay/recordingFiles";
import { readLidMicState } from "./lidState";
import { nativeDictation } from "./nativeDictation";
import { showPassiveNotice } from "./notices";
import type { Translate } from "./ports";
import type { StopResult } from "./recorder";
import { SILENCE_NOTICES, silenceNoticeKind } from "./silence";

export interface SilenceContext {
  generation: number;
  toggleCount: number;
  followedSystemDefaultInput: boolean;
  files: RecordingFiles;
  translate: Translate;
  isStillCurrent(generation: number, toggleCount: number): boolean;
  // Called for a silent recording, before its files go.
  onSilent(): void;
  // Returns the dictation to idle and ends its session.
  finish(): void;
}

// Answers true when the recording was silent and the dictation is over.
export async function actOnSilence(stop: StopResult, context: SilenceContext): Promise<boolean> {
  const diagnostics = stop.silenceDiagnostics;
  const record = {
    durationSecs: stop.duration_secs,
    durationMs: diagnostics.durationMs,
    peakDb: diagnostics.peakDb,
    peakRms: diagnostics.peakRms,
    thresholdDb: diagnostics.thresholdDb,
    totalSampleCount: diagnostics.totalSampleCount,
    analyzedSampleCount: diagnostics.analyzedSampleCount,
    usedEdgeTrim: diagnostics.usedEdgeTrim,
    isSilent: diagnostics.isSilent,
    reason: diagnostics.reason,
  };
  logRecordingFlow("toggle-local-silence-evaluated", record);
  nativeDictation
    .logRecordingDiagnostics({
      durationSecs: stop.duration_secs,
      peakDb: diagnostics.peakDb,
      isSilent: diagnostics.isSilent,
      reason: diagnostics.reason,
    })
    .catch((error: unknown) => console.warn("Failed to log recording diagnostics", error));
  if (!diagnostics.isSilent) return false;

  context.onSilent();
  await deleteRecordingQuietly(context.files, stop.file_path);
  await deleteRecordingQuietly(context.files, stop.raw_file_path);
  logRecordingFlow("toggle-local-silence-skipped", record);
  context.finish();
  void showSilenceNotice(diagnostics.reason, context);
  return true;
}

async function showSilenceNotice(reason: StopResult["silenceDiagnostics"]["reason"], context: SilenceContext) {
  const lid = reason === "no-signal" ? await readLidMicState() : null;
  const noticeKind = silenceNoticeKind(reason, context.followedSystemDefaultInput, lid ?? {
    clamshellClosed: null,
    defaultInputIsBuiltIn: null,
  });
  logRecordingFlow("toggle-local-silence-notice", {
    noticeKind,
    reason,
    clamshellClosed: lid?.clamshellClosed ?? null,
    defaultInputIsBuiltIn: lid?.defaultInputIsBuiltIn ?? null,
    followedSystemDefaultInput: context.followedSystemDefaultInput,
  });
  if (!context.isStillCurrent(context.generation, context.toggleCount)) {
    logRecordingFlow("toggle-local-silence-notice-superseded", { noticeKind });
    return;
  }
  const notice = SILENCE_NOTICES[noticeKind];
  const shown = await showPassiveNotice(
    context.translate(notice.titleKey),
    context.translate(notice.textKey),
    notice.autoHideMs,
  );
  if (!shown) console.warn("Failed to show the silent-recording notice");
}
