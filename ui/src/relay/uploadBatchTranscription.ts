// The batch upload of a finished recording: how a dictation is transcribed when it did not
// stream, or when the relay failed. The recording file is deleted whatever happens.
import { recordingFlowDebugHeaders } from "../flow/recordingFlow";
import type { AccountClient } from "../account/client";
import { uploadTranscription } from "../account/forms";
import { deleteRecordingQuietly, nativeRecordingFiles, type RecordingFiles } from "./recordingFiles";
import type { RelayFallbackReason } from "./relayErrors";
import { transcriptText } from "./transcriptText";
import type { TranscriptionResult } from "./VoiceRelayClient";

export const FALLBACK_REASON_HEADER = "X-Zarn-Streaming-Fallback-Reason";

export interface BatchTranscriptionOptions {
  client: AccountClient;
  files?: RecordingFiles;
  language?: string;
  dictionaryId?: string | number;
  dictionaryIds?: (string | number)[];
  contextBefore?: string;
  contextAfter?: string;
  appName?: string;
  bundleId?: string;
  matchedProfileId?: number | string | null;
  matchedProfileSource?: string;
  websiteDomain?: string;
  enhancementMode?: string;
  streamingFallbackReason?: RelayFallbackReason;
  // The recording's audio when its file could not be kept; the file is read otherwise.
  audio?: Uint8Array;
}

export type BatchTranscriptionResult = TranscriptionResult & { readonly localAudioBytes?: Uint8Array };

export function uploadFileName(filePath: string): string {
  const name = filePath.split(/[/\\]/).pop() ?? "";
  return name || "recording.wav";
}

function uploadHeaders(reason: RelayFallbackReason | undefined): Record<string, string> | undefined {
  const headers: Record<string, string> = { ...recordingFlowDebugHeaders() };
  if (reason) headers[FALLBACK_REASON_HEADER] = reason;
  return Object.keys(headers).length > 0 ? headers : undefined;
}

export async function uploadBatchTranscription(
  filePath: string,
  options: BatchTranscriptionOptions,
): Promise<BatchTranscriptionResult> {
  const files = options.files ?? nativeRecordingFiles;
  try {
    const bytes = options.audio ?? (await files.read(filePath));
    const headers = uploadHeaders(options.streamingFallbackReason);
    const { client, files: _files, streamingFallbackReason: _reason, audio: _audio, ...fields } = options;
    const { status, text } = await uploadTranscription(
      client,
      { ...fields, audio: new Blob([bytes as BlobPart], { type: "audio/wav" }), fileName: uploadFileName(filePath) },
      headers ? { headers } : {},
    );
    const answer: TranscriptionResult = { status, text: transcriptText(text) };
    // The audio rides along for the history entry but must never be serialised with the answer.
    Object.defineProperty(answer, "localAudioBytes", { value: bytes, enumerable: false });
    return answer;
  } finally {
    await deleteRecordingQuietly(files, filePath);
  }
}
