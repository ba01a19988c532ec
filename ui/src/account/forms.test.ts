import { describe, expect, it, vi } from "vitest";

import type { AccountClient } from "./client";
import { buildFeedbackForm, buildTranscriptionForm, sendDictationFeedback, uploadTranscription } from "./forms";

const parts = (form: FormData) =>
  [...form.entries()].map(([name, value]) => (value instanceof File ? [name, `file:${value.name}:${value.type}`] : [name, value]));

describe("transcription form", () => {
  it("holds every part in the service's order, the file typed as WAV", () => {
    const form = buildTranscriptionForm({
      websiteDomain: "docs.example.test",
      matchedProfileSource: "website",
      matchedProfileId: 0,
      bundleId: "code.exe",
      enhancementMode: "polish",
      appName: "Code",
      contextAfter: "after",
      contextBefore: "before",
      dictionaryIds: [4, 2],
      dictionaryId: 9,
      language: "en",
      fileName: "rec-1.wav",
      audio: new Blob(["RIFF"]),
    });
    expect(parts(form)).toEqual([
      ["audio", "file:rec-1.wav:audio/wav"],
      ["language", "en"],
      ["dictionaryId", "9"],
      ["dictionaryIds", "4"],
      ["dictionaryIds", "2"],
      ["contextBefore", "before"],
      ["contextAfter", "after"],
      ["appName", "Code"],
      ["enhancementMode", "polish"],
      ["bundleId", "code.exe"],
      ["matchedProfileId", "0"],
      ["matchedProfileSource", "website"],
      ["websiteDomain", "docs.example.test"],
    ]);
  });

  it("leaves out empty text parts and fills in the file name and language", () => {
    const form = buildTranscriptionForm({ audio: new Blob(["RIFF"]), contextBefore: "", appName: undefined, dictionaryIds: [] });
    expect(parts(form)).toEqual([
      ["audio", "file:recording.wav:audio/wav"],
      ["language", "zh"],
    ]);
  });

  it("is uploaded with its time limit and the stale-context retry", async () => {
    const upload = vi.fn(async () => ({ status: "ok", text: "hi" }));
    await uploadTranscription({ upload } as unknown as AccountClient, { audio: new Blob([]) }, { headers: { "X-Zarn-Streaming-Fallback-Reason": "closed" } });
    expect(upload).toHaveBeenCalledWith("/api/v1/transcriptions", expect.any(FormData), {
      headers: { "X-Zarn-Streaming-Fallback-Reason": "closed" },
      timeoutMs: 60_000,
      retryOnStaleActiveContext: true,
    });
  });

  it.each<[string, unknown]>([
    ["no status", { text: "hi" }],
    ["an unknown status", { status: "error", text: "hi" }],
    ["a text that is no text", { status: "ok", text: 5 }],
    ["nothing", undefined],
  ])("fails on an answer with %s", async (_, answer) => {
    const upload = vi.fn(async () => answer);
    await expect(uploadTranscription({ upload } as unknown as AccountClient, { audio: new Blob([]) })).rejects.toMatchObject({
      name: "UnexpectedAnswerError",
    });
  });

  it("reads a noise answer without a text as an empty one", async () => {
    const upload = vi.fn(async () => ({ status: "noise" }));
    expect(await uploadTranscription({ upload } as unknown as AccountClient, { audio: new Blob([]) })).toEqual({ status: "noise", text: "" });
  });
});

describe("dictation feedback", () => {
  const fields = { message: "wrong word", transcriptText: "hello", entryCreatedAt: "2026-12-16T10:00:00Z", appVersion: "1.3.3", osVersion: undefined, uiLocale: "en" };

  it("puts the recording first, then each defined field in order", () => {
    expect(parts(buildFeedbackForm(fields, { data: new Blob(["RIFF"], { type: "audio/wav" }) }))).toEqual([
      ["audio", "file:dictation.wav:audio/wav"],
      ["message", "wrong word"],
      ["transcriptText", "hello"],
      ["entryCreatedAt", "2026-12-16T10:00:00Z"],
      ["appVersion", "1.3.3"],
      ["uiLocale", "en"],
    ]);
  });

  it("goes as JSON without a recording", async () => {
    const request = vi.fn(async () => undefined);
    const upload = vi.fn();
    await sendDictationFeedback({ request, upload } as unknown as AccountClient, fields);
    expect(upload).not.toHaveBeenCalled();
    expect(request).toHaveBeenCalledWith("/api/v1/dictation-feedback", { method: "POST", body: JSON.stringify(fields) });
  });

  it("gives a recording the transcription upload's time", async () => {
    const upload = vi.fn(async () => undefined);
    await sendDictationFeedback({ request: vi.fn(), upload } as unknown as AccountClient, fields, { data: new Blob(["RIFF"]) });
    expect(upload).toHaveBeenCalledWith("/api/v1/dictation-feedback", expect.any(FormData), { timeoutMs: 60_000 });
  });
});
