// Turns a stopped, non-silent recording into text: the relay's final, or the batch upload
// that replaces it, then the history entry and the delivery.
import { flowErrorText, logRecordingFlow } from "../flow/recordingFlow";
import { HistoryEntryNotSavedError } from "../history/historyWriteError";
import type { RecordingFiles } from "../relay/recordingFiles";
import { deleteRecordingQuietly } from "../relay/recordingFiles";
import { relayFallbackReason } from "../relay/relayErrors";
import { uploadBatchTranscription } from "../relay/uploadBatchTranscription";
import type { TranscriptionResult } from "../relay/VoiceRelayClient";
import type { StopContext } from "./appContext";
import type { DeliveryInput } from "./delivery";
import type { DictationAccount, PowerProfileSession } from "./ports";
import type { RelayClientLike } from "./relayLink";

export const TRANSCRIPTION_TEXTS = {
  timedOut: "Transcription timed out. Please try again.",
  failed: "Transcription failed. Please try again.",
  unauthorized: "Your session has expired. Please sign in again.",
  deactivated: "Your account has been deactivated. Please contact the admin.",
  interrupted: "Your last dictation was lost because ZARN Voice stopped while transcribing it. Please dictate it again.",
  interruptedRecording: "Your last dictation was lost because ZARN Voice stopped while recording it. Please dictate it again.",
} as const;

// The recording to upload is gone from this computer (its files could not be kept or read) and
// no other copy of it is left: the dictation is lost. Said plainly; the operating system's own
// words go to the log.
export class RecordingLostError extends Error {
  constructor() {
    super("This dictation was lost because its recording could not be kept on this computer");
    this.name = "RecordingLostError";
  }
}

// Raised when a dictation was cancelled (sign-out) while its text was on the way.
export class DictationCancelledError extends Error {
  constructor() {
    super("dictation cancelled");
    this.name = "DictationCancelledError";
  }
}

// The account service's failure classes, read from the error's shape.
export function accountFailureClass(error: unknown): "unauthorized" | "deactivated" | null {
  if (!(error instanceof Error)) return null;
  const { status, body } = error as Error & { status?: unknown; body?: unknown };
  if (status === 401) return "unauthorized";
  if (status === 403 && typeof body === "object" && body !== null && (body as { error?: unknown }).error === "Account deactivated") {
    return "deactivated";
  }
  return null;
}

export function transcriptionFailureText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (message.startsWith("Request timed out")) return TRANSCRIPTION_TEXTS.timedOut;
  if (message.trim() !== "") return `${message}. Please try again.`;
  return TRANSCRIPTION_TEXTS.failed;
}

export interface TranscriptionJob {
  generation: number;
  filePath: string;
  rawFilePath: string | null;
  // Set when the recording files could not be kept: the audio the recording streamed, as a WAV
  // file, or null when none was kept.
  filesLost?: { keptAudio: () => Uint8Array | null };
  relay: RelayClientLike | null;
  stopContext: StopContext;
  session: PowerProfileSession;
}

// The parts of the controller the transcription acts on.
export interface TranscriptionHost {
  account: DictationAccount;
  files: RecordingFiles;
  isCurrent(generation: number): boolean;
  setTranscriptionError(message: string | null): void;
  showFailureNotice(message: string): void;
  setLastTranscriptionText(text: string): void;
  finish(outcome: { text: string } | { error: string }): void;
  endSession(): void;
  addHistoryEntry(text: string, audioSourcePath: string | null): Promise<unknown>;
  historyEntryNotSaved(reason: string): void;
  showNoSpeechNotice(): void;
  deliver(input: DeliveryInput): void;
}

function uploadFields(job: TranscriptionJob) {
  const { effective, matchSource, websiteDomain } = job.session;
  const context = job.stopContext;
  return {
    language: effective.language,
    enhancementMode: effective.enhancementMode,
    contextBefore: context.contextBefore,
    contextAfter: context.contextAfter,
    appName: context.appName,
    bundleId: context.bundleId,
    matchedProfileId: effective.matchedProfileId,
    matchedProfileSource: matchSource ?? undefined,
    websiteDomain,
  };
}

// A recording file that cannot be read leaves nothing to transcribe: the user is told that the
// dictation was lost, not the operating system's error alone.
function readingPlainly(files: RecordingFiles): RecordingFiles {
  return {
    async read(filePath) {
      try {
        return await files.read(filePath);
      } catch (error) {
        console.warn("Failed to read the recording for the upload", error);
        logRecordingFlow("toggle-recording-read-failed", { error: flowErrorText(error) });
        throw new RecordingLostError();
      }
    },
    remove: (filePath) => files.remove(filePath),
  };
}

async function obtainResult(job: TranscriptionJob, host: TranscriptionHost): Promise<TranscriptionResult> {
  const upload = (reason?: ReturnType<typeof relayFallbackReason>) => {
    // A cancelled dictation never uploads: the token may be revoked and nobody waits for it.
    if (!host.isCurrent(job.generation)) throw new DictationCancelledError();
    const audio = job.filesLost ? job.filesLost.keptAudio() : undefined;
    if (audio === null) throw new RecordingLostError();
    if (audio) logRecordingFlow("toggle-upload-kept-audio", { bytes: audio.length });
    return uploadBatchTranscription(job.filePath, {
      client: host.account.client,
      files: readingPlainly(host.files),
      ...uploadFields(job),
      ...(reason ? { streamingFallbackReason: reason } : {}),
      ...(audio ? { audio } : {}),
    });
  };
  if (!job.relay) return upload();
  const { effective } = job.session;
  const context = job.stopContext;
  try {
    return await job.relay.stop({
      language: effective.language,
      enhancementMode: effective.enhancementMode,
      contextBefore: context.contextBefore,
      contextAfter: context.contextAfter,
      appName: context.appName,
      dictionaryIds: effective.dictionaryIds,
    });
  } catch (error) {
    console.warn("[voice] streaming relay failed — falling back to batch", error);
    logRecordingFlow("streaming-fallback-to-batch", { error: flowErrorText(error) });
    return upload(relayFallbackReason(error));
  }
}

export async function transcribe(job: TranscriptionJob, host: TranscriptionHost): Promise<void> {
  const removeFiles = async () => {
    await deleteRecordingQuietly(host.files, job.filePath);
    await deleteRecordingQuietly(host.files, job.rawFilePath);
  };
  host.setTranscriptionError(null);
  logRecordingFlow("toggle-transcribe-started", {
    filePath: job.filePath,
    matchedProfileId: job.session.effective.matchedProfileId,
  });
  try {
    const result = await obtainResult(job, host);
    logRecordingFlow("toggle-transcribe-succeeded", { status: result.status, textLength: result.text.length });
    if (!host.isCurrent(job.generation)) throw new DictationCancelledError();
    if (result.status === "noise") {
      logRecordingFlow("toggle-backend-noise-skipped");
      await removeFiles();
      host.finish({ text: "" });
      host.endSession();
      host.showNoSpeechNotice();
      return;
    }
    host.setLastTranscriptionText(result.text);
    host
      .addHistoryEntry(result.text, job.rawFilePath)
      .catch((error: unknown) => {
        console.warn("Failed to save transcript history entry", error);
        if (error instanceof HistoryEntryNotSavedError) host.historyEntryNotSaved(error.reason);
      })
      .finally(() => void removeFiles());
    host.finish({ text: result.text });
    logRecordingFlow("toggle-transcription-complete", { textLength: result.text.length });
    host.deliver({
      generation: job.generation,
      text: result.text,
      pasteAfterTranscription: job.session.effective.pasteAfterTranscription,
      hadEditableFocusAtStop: job.stopContext.hadEditableFocusAtStop,
      focusedApp: {
        appName: job.stopContext.appName,
        bundleId: job.stopContext.bundleId,
        websiteDomain: job.stopContext.websiteDomain ?? job.session.websiteDomain,
      },
    });
    host.endSession();
    host.account.refreshVoiceUsage();
  } catch (error) {
    void removeFiles();
    // The cancel already returned everything to idle and ended the session.
    if (error instanceof DictationCancelledError) return;
    const failureClass = accountFailureClass(error);
    if (failureClass) {
      const message = TRANSCRIPTION_TEXTS[failureClass];
      host.setTranscriptionError(null);
      host.finish({ error: message });
      logRecordingFlow("toggle-transcription-failed", { message, reason: "auth" });
      host.endSession();
      host.account.forceLogout(message);
      return;
    }
    const message = transcriptionFailureText(error);
    host.setTranscriptionError(message);
    host.finish({ error: message });
    logRecordingFlow("toggle-transcription-failed", { message });
    host.endSession();
    host.showFailureNotice(message);
  }
}
