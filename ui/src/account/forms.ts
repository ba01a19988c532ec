// The multipart bodies the service reads by part name and in a fixed order.
import { z } from "zod";

import { checkedAnswer } from "./answers";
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

const TRANSCRIPTIONS_PATH = "/api/v1/transcriptions";

// A noise answer may come without a text.
const transcriptionAnswerSchema = z.object({ status: z.enum(["ok", "noise"]), text: z.string().default("") });

export type TranscriptionAnswer = z.infer<typeof transcriptionAnswerSchema>;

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

export async function uploadTranscription(
  client: AccountClient,
  upload: TranscriptionUpload,
  options: { headers?: Record<string, string>; signal?: AbortSignal } = {},
): Promise<TranscriptionAnswer> {
  const answer = await client.upload(TRANSCRIPTIONS_PATH, buildTranscriptionForm(upload), {
    ...options,
    timeoutMs: TRANSCRIPTION_TIMEOUT_MS,
    retryOnStaleActiveContext: true,
  });
  return checkedAnswer(TRANSCRIPTIONS_PATH, answer, transcriptionAnswerSchema);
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

// Without a recording the feedback goes as JSON; with one, as a multipart form, which carries
// a whole dictation's audio and so gets the transcription upload's time.
export function sendDictationFeedback(client: AccountClient, fields: DictationFeedback, audio?: FeedbackAudio) {
  if (audio) {
    return client.upload<void>(DICTATION_FEEDBACK_PATH, buildFeedbackForm(fields, audio), { timeoutMs: TRANSCRIPTION_TIMEOUT_MS });
  }
  return client.request<void>(DICTATION_FEEDBACK_PATH, { method: "POST", body: JSON.stringify(fields) });
}
