import { describe, expect, it, vi } from "vitest";

import { RECORDING_FLOW_DEBUG_KEY } from "../flow/recordingFlow";
import type { RecordingFiles } from "./recordingFiles";
import { uploadBatchTranscription } from "./uploadBatchTranscription";
import { waitForFrameDelivery } from "./waitForFrameDelivery";

function files(): RecordingFiles & { removed: string[] } {
  const removed: string[] = [];
  return { removed, read: async () => new Uint8Array([1, 2, 3]), remove: async (path) => void removed.push(path) };
}

describe("uploadBatchTranscription", () => {
  it("posts the WAV with its name and fields, keeps the audio off the serialised answer and deletes the file", async () => {
    window.localStorage.setItem(RECORDING_FLOW_DEBUG_KEY, "1");
    const recordings = files();
    const upload = vi.fn(async () => ({ status: "ok", text: "hi" }));
    const answer = await uploadBatchTranscription("C:\\rec\\take-1.wav", {
      client: { request: vi.fn(), upload } as never,
      files: recordings,
      dictionaryIds: [3, 4],
      matchedProfileId: 0,
      contextBefore: "",
      streamingFallbackReason: "stop_timeout",
    });
    const [, form, options] = upload.mock.calls[0] as unknown as [string, FormData, Record<string, unknown>];
    expect((form.get("audio") as File).name).toBe("take-1.wav");
    expect((form.get("audio") as File).type).toBe("audio/wav");
    expect([...form.entries()].slice(1)).toEqual([
      ["language", "zh"],
      ["dictionaryIds", "3"],
      ["dictionaryIds", "4"],
      ["matchedProfileId", "0"],
    ]);
    expect(options).toEqual({
      headers: { "X-Zarn-Recording-Flow-Debug": "1", "X-Zarn-Streaming-Fallback-Reason": "stop_timeout" },
      timeoutMs: 60_000,
      retryOnStaleActiveContext: true,
    });
    expect([...(answer.localAudioBytes ?? [])]).toEqual([1, 2, 3]);
    expect(JSON.stringify(answer)).toBe('{"status":"ok","text":"hi"}');
    expect(recordings.removed).toEqual(["C:\\rec\\take-1.wav"]);
  });

  it("answers the text without the control characters the service sent", async () => {
    const upload = vi.fn(async () => ({ status: "ok", text: "\u001b]0;title\u0007Hi\r\nthere\u0000" }));
    const answer = await uploadBatchTranscription("/rec/take.wav", { client: { request: vi.fn(), upload } as never, files: files() });
    expect(answer).toEqual({ status: "ok", text: "]0;titleHi\nthere" });
  });

  it("deletes the file when the upload fails and passes the error on", async () => {
    const recordings = files();
    const upload = vi.fn(async () => {
      throw new Error("Request timed out after 60000ms");
    });
    await expect(
      uploadBatchTranscription("/rec/", { client: { request: vi.fn(), upload } as never, files: recordings }),
    ).rejects.toThrow("Request timed out");
    expect((upload.mock.calls[0] as unknown as [string, FormData])[1].get("audio")).toHaveProperty("name", "recording.wav");
    expect(recordings.removed).toEqual(["/rec/"]);
  });
});

describe("waitForFrameDelivery", () => {
  function clock() {
    let now = 0;
    return { now: () => now, sleep: async (ms: number) => void (now += ms) };
  }

  it("answers at once when nothing is required or it already arrived", async () => {
    const current = vi.fn(() => 4);
    expect(await waitForFrameDelivery(current, -1, clock())).toBe(true);
    expect(await waitForFrameDelivery(current, 4, clock())).toBe(true);
  });

  it("polls until the frame arrives, and gives up after 250 ms", async () => {
    const time = clock();
    expect(await waitForFrameDelivery(() => (time.now() >= 20 ? 6 : 5), 6, time)).toBe(true);
    expect(time.now()).toBe(20);
    const late = clock();
    expect(await waitForFrameDelivery(() => 5, 6, late)).toBe(false);
    expect(late.now()).toBe(250);
  });
});
