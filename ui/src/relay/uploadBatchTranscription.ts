// The batch upload of a finished recording: how a dictation is transcribed when it did not
// stream, or when the relay failed. The recording file is deleted whatever happens.
import { recordingFlowDebugHeaders } from "../flow/recordingFlow";
import type { AccountClient } from "../account/client";
import { deleteRecordingQuietly, nativeRecordingFiles, type RecordingFiles } from "./recordingFiles";
import type { RelayFallbackReason } from "./relayErrors";
import type { TranscriptionResult } from "./VoiceRelayClient";

export const BATCH_UPLOAD_TIMEOUT_MS = 60_000;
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
}

export type BatchTranscriptionResult = TranscriptionResult & { readonly localAudioBytes?: Uint8Array };

export function uploadFileName(filePath: string): string {
  const name = filePath.split(/[/\\]/).pop() ?? "";
  return name || "recording.wav";
}

function transcriptionForm(bytes: Uint8Array, fileName: string, options: BatchTranscriptionOptions): FormData {
  const form = new FormData();
  form.append("audio", new Blob([bytes as BlobPart], { type: "audio/wav" }), fileName);
  form.append("language", options.language || "zh");
  if (options.dictionaryId !== undefined && options.dictionaryId !== null) {
    form.append("dictionaryId", String(options.dictionaryId));
  }
  for (const id of options.dictionaryIds ?? []) form.append("dictionaryIds", String(id));
  const texts = [
    ["contextBefore", options.contextBefore],
    ["contextAfter", options.contextAfter],
    ["appName", options.appName],
    ["enhancementMode", options.enhancementMode],
    ["bundleId", options.bundleId],
  ] as const;
  for (const [name, value] of texts) if (value) form.append(name, value);
  if (options.matchedProfileId !== undefined && options.matchedProfileId !== null) {
    form.append("matchedProfileId", String(options.matchedProfileId));
  }
  if (options.matchedProfileSource) form.append("matchedProfileSource", options.matchedProfileSource);
  if (options.websiteDomain) form.append("websiteDomain", options.websiteDomain);
  return form;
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
    const bytes = await files.read(filePath);
    const headers = uploadHeaders(options.streamingFallbackReason);
    const answer = await options.client.upload<TranscriptionResult>(
      "/api/v1/transcriptions",
      transcriptionForm(bytes, uploadFileName(filePath), options),
      headers ? { headers, timeoutMs: BATCH_UPLOAD_TIMEOUT_MS } : { timeoutMs: BATCH_UPLOAD_TIMEOUT_MS },
    );
    // The audio rides along for the history entry but must never be serialised with the answer.
    Object.defineProperty(answer, "localAudioBytes", { value: bytes, enumerable: false });
    return answer;
  } finally {
    await deleteRecordingQuietly(files, filePath);
  }
}
