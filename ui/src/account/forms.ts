// The multipart bodies the service reads by part name and in a fixed order.
import type { AccountClient } from "./client";

export const TRANSCRIPTION_TIMEOUT_MS = 60_000;

export interface TranscriptionUpload {
  audio: Blob;
  fileName?: string;
  language?: string;
  dictionaryId?: string | number | null;
  dictionaryIds?: (string | number)[];
  contextBefore?: string;
  contextAfter?: string;
  appName?: string;
  enhancementMode?: string;
  bundleId?: string;
  matchedProfileId?: number | string | null;
  matchedProfileSource?: string;
  websiteDomain?: string;
}

export interface TranscriptionAnswer {
  status: "ok" | "noise";
  text: string;
}

function appendText(form: FormData, name: string, value: string | undefined | null) {
  if (value !== undefined && value !== null && value !== "") form.append(name, value);
}

export function buildTranscriptionForm(upload: TranscriptionUpload): FormData {
  const form = new FormData();
  form.append("audio", new Blob([upload.audio], { type: "audio/wav" }), upload.fileName || "recording.wav");
  form.append("language", upload.language || "zh");
  if (upload.dictionaryId !== undefined && upload.dictionaryId !== null && upload.dictionaryId !== "") form.append("dictionaryId", String(upload.dictionaryId));
  for (const id of upload.dictionaryIds ?? []) form.append("dictionaryIds", String(id));
  appendText(form, "contextBefore", upload.contextBefore);
  appendText(form, "contextAfter", upload.contextAfter);
  appendText(form, "appName", upload.appName);
  appendText(form, "enhancementMode", upload.enhancementMode);
  appendText(form, "bundleId", upload.bundleId);
  // 0 is a profile id like any other.
  if (upload.matchedProfileId !== undefined && upload.matchedProfileId !== null) {
    form.append("matchedProfileId", String(upload.matchedProfileId));
  }
  appendText(form, "matchedProfileSource", upload.matchedProfileSource);
  appendText(form, "websiteDomain", upload.websiteDomain);
  return form;
}

export function uploadTranscription(
  client: AccountClient,
  upload: TranscriptionUpload,
  options: { headers?: Record<string, string>; signal?: AbortSignal } = {},
): Promise<TranscriptionAnswer> {
  return client.upload<TranscriptionAnswer>("/api/v1/transcriptions", buildTranscriptionForm(upload), {
    ...options,
    timeoutMs: TRANSCRIPTION_TIMEOUT_MS,
    retryOnStaleActiveContext: true,
  });
}

export const DICTATION_FEEDBACK_PATH = "/api/v1/dictation-feedback";

export interface DictationFeedback {
  message?: string;
  transcriptText?: string;
  entryCreatedAt?: string;
  appVersion?: string;
  osVersion?: string;
  uiLocale?: string;
}

export interface FeedbackAudio {
  data: Blob;
  fileName?: string;
}

export function buildFeedbackForm(fields: DictationFeedback, audio: FeedbackAudio): FormData {
  const form = new FormData();
  form.append("audio", audio.data, audio.fileName || "dictation.wav");
  for (const [name, value] of Object.entries(fields)) {
    if (value !== undefined) form.append(name, String(value));
  }
  return form;
}

// Without a recording the feedback goes as JSON; with one, as a multipart form.
export function sendDictationFeedback(client: AccountClient, fields: DictationFeedback, audio?: FeedbackAudio) {
  if (audio) return client.upload<void>(DICTATION_FEEDBACK_PATH, buildFeedbackForm(fields, audio));
  return client.request<void>(DICTATION_FEEDBACK_PATH, { method: "POST", body: JSON.stringify(fields) });
}
