import { describe, expect, it, vi } from "vitest";

import { apiError, createFakeAccountClient } from "../profiles/testing/fakeAccountClient";
import type { DictationAudio } from "./dictationAudio";
import { DICTATION_FEEDBACK_PATH } from "../account/forms";
import { sendHistoryFeedback } from "./historyFeedback";
import type { HistoryEntry } from "./historyStore";

const entry: HistoryEntry = {
  id: "3f1c",
  text: "the dictated text",
  createdAt: "2026-05-10T11:00:00.000Z",
  feedback: null,
  feedbackUpdatedAt: null,
  hasAudio: true,
};

const fields = {
  message: "wrong word",
  transcriptText: "the dictated text",
  entryCreatedAt: "2026-05-10T11:00:00.000Z",
  appVersion: "1.3.3",
  osVersion: "Mozilla/5.0 (X11; Linux x86_64)",
  uiLocale: "zh-TW",
};

// jsdom's files have no arrayBuffer(); its FileReader reads them.
function bytesOf(file: Blob): Promise<number[]> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve([...new Uint8Array(reader.result as ArrayBuffer)]);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

function setUp(audioBytes: () => Promise<number[] | null>) {
  const fake = createFakeAccountClient();
  fake.respond("POST", DICTATION_FEEDBACK_PATH, null);
  const saveFeedback = vi.fn(async () => {});
  const audio = { read: vi.fn(audioBytes) } as unknown as DictationAudio;
  const dependencies = {
    client: fake.client,
    history: { saveFeedback },
    appVersion: async () => "1.3.3",
    uiLocale: () => "zh-TW",
    userAgent: () => "Mozilla/5.0 (X11; Linux x86_64)",
    audio,
    translate: (key: string) => `text of ${key}`,
  };
  return { fake, saveFeedback, audio, dependencies };
}

describe("sending feedback on a dictation", () => {
  it("saves it locally, then sends the audio first and the fields in order as a form", async () => {
    const { fake, saveFeedback, dependencies } = setUp(async () => [82, 73, 70, 70]);
    expect(await sendHistoryFeedback(dependencies, entry, "  wrong word ")).toBe(true);
    expect(saveFeedback).toHaveBeenCalledWith("3f1c", "wrong word");
    const form = fake.calls[0]?.form;
    expect([...(form?.keys() ?? [])]).toEqual(["audio", ...Object.keys(fields)]);
    const file = form?.get("audio") as File;
    expect([file.name, file.type, file.size]).toEqual(["zarn-dictation-3f1c.wav", "audio/wav", 4]);
    expect(await bytesOf(file)).toEqual([82, 73, 70, 70]);
    expect(Object.fromEntries([...(form?.entries() ?? [])].slice(1))).toEqual(fields);
  });

  it("looks the audio up for a listed entry, whose audio nobody has asked about yet", async () => {
    const { fake, audio, dependencies } = setUp(async () => [82, 73]);
    await sendHistoryFeedback(dependencies, { ...entry, hasAudio: null }, "wrong word");
    expect(audio.read).toHaveBeenCalledWith("3f1c");
    expect((fake.calls[0]?.form?.get("audio") as File).size).toBe(2);
  });

  it.each<[string, boolean | null, () => Promise<number[] | null>]>([
    ["an entry without audio", false, async () => [1]],
    ["a listed entry whose audio is gone", null, async () => null],
    ["audio that is gone", true, async () => null],
    ["empty audio", true, async () => []],
  ])("sends JSON for %s", async (_name, hasAudio, bytes) => {
    const { fake, dependencies } = setUp(bytes);
    await sendHistoryFeedback(dependencies, { ...entry, hasAudio }, "wrong word");
    expect(fake.calls).toEqual([{ method: "POST", path: DICTATION_FEEDBACK_PATH, body: fields }]);
  });

  it("sends JSON when the audio cannot be read, and says so", async () => {
    const { fake, dependencies } = setUp(() => Promise.reject("Failed to read dictation audio: denied"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await sendHistoryFeedback(dependencies, entry, "wrong word");
    expect(fake.calls[0]?.body).toEqual(fields);
    expect(warn).toHaveBeenCalledWith(
      "Failed to attach local dictation audio to feedback",
      "Failed to read dictation audio: denied",
    );
  });

  it("reports an unknown browser as unknown", async () => {
    const { fake, dependencies } = setUp(async () => null);
    await sendHistoryFeedback({ ...dependencies, userAgent: () => "" }, entry, "wrong word");
    expect(fake.calls[0]?.body).toMatchObject({ osVersion: "unknown" });
  });

  it("does nothing for blank feedback", async () => {
    const { fake, saveFeedback, dependencies } = setUp(async () => null);
    expect(await sendHistoryFeedback(dependencies, entry, " \n ")).toBe(false);
    expect(saveFeedback).not.toHaveBeenCalled();
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ["its message", "error returned from database: disk I/O error", "error returned from database: disk I/O error"],
    ["the fixed text", "", "text of desktop:history.feedbackSaveFailed"],
  ])("stops when saving fails, with %s", async (_name, failure, message) => {
    const { fake, saveFeedback, dependencies } = setUp(async () => null);
    saveFeedback.mockRejectedValue(failure);
    await expect(sendHistoryFeedback(dependencies, entry, "wrong word")).rejects.toThrow(message);
    expect(fake.calls).toEqual([]);
  });

  it("keeps the saved feedback when sending fails, with the fixed text", async () => {
    const { fake, saveFeedback, dependencies } = setUp(async () => null);
    fake.respond("POST", DICTATION_FEEDBACK_PATH, () => Promise.reject(apiError(500, { error: "boom" })));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(sendHistoryFeedback(dependencies, entry, "wrong word")).rejects.toThrow(
      "text of desktop:history.feedbackSendFailed",
    );
    expect(saveFeedback).toHaveBeenCalledTimes(1);
  });
});
