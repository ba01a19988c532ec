import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { NativeStopResult } from "../dictation/nativeDictation";
import { stopResult } from "../dictation/testing/nativeDictationDouble";
import { fakeSocketFactory } from "../relay/fakeRelaySocket";
import { VoiceRelayClient } from "../relay/VoiceRelayClient";
import { nativeDouble } from "../test/nativeDouble";
import { DemoDictation, DEMO_AUTO_STOP_MS } from "./demoDictation";

const b64 = (...bytes: number[]) => btoa(String.fromCharCode(...bytes));
const WAV = [82, 73, 70, 70];

function setup(options: { token?: () => unknown; uploadText?: unknown; stop?: Partial<NativeStopResult> } = {}) {
  const sockets = fakeSocketFactory();
  const onSuccess = vi.fn();
  const request = vi.fn(async () => (options.token ?? (() => ({ token: "demo-token", relayUrl: "ws://127.0.0.1:13399/stream" })))());
  const upload = vi.fn(async (_path: string, _form: FormData, _options?: unknown) => ({ demo: { text: options.uploadText ?? "  From the upload.  " } }));
  nativeDouble.handle("ensure_hotkey_modifier_listener", () => null);
  nativeDouble.handle("start_recording", () => ({ sample_rate: 48000 }));
  nativeDouble.handle("stop_recording", () => stopResult(options.stop));
  nativeDouble.handle("cancel_recording", () => null);
  nativeDouble.handle("read_recording_file", () => WAV);
  nativeDouble.handle("delete_recording_file", () => null);
  nativeDouble.handle("log_voice_relay_diagnostics", () => null);
  const demo = new DemoDictation({
    client: { request, upload } as never,
    defaultRelayUrl: "ws://127.0.0.1:13399",
    onSuccess,
    createRelayClient: (relayOptions) => new VoiceRelayClient({ ...relayOptions, createWebSocket: sockets.create }),
  });
  demo.setActive(true);
  return { demo, sockets, onSuccess, request, upload };
}

const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
const calls = (name: string) => nativeDouble.calls(name).map((call) => call.args);
const phase = (demo: DemoDictation) => demo.getState().phase;

// The user presses the recording hotkey.
async function hotkey() {
  nativeDouble.emit("recording-toggle-requested", null);
  await settle();
}

// Starts a dictation by hotkey and lets its relay session become ready.
async function startStreaming(sockets: ReturnType<typeof fakeSocketFactory>) {
  await hotkey();
  const socket = sockets.latest();
  socket.open();
  await settle();
  socket.receive({ type: "ready" });
  return socket;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.useRealTimers());

describe("the practice dictation", () => {
  it("streams with the demo token and shows the relay's formatted text, pasting nothing", async () => {
    const { demo, sockets, onSuccess, request, upload } = setup({
      stop: { final_pcm_frame: b64(9), final_pcm_frame_sequence: 2 },
    });
    await hotkey();
    expect(request).toHaveBeenCalledWith("/api/v1/voice-demo/token", { method: "POST" });
    expect(calls("ensure_hotkey_modifier_listener")).toHaveLength(1);
    expect(calls("start_recording")).toEqual([{ streamPcm: true }]);
    expect(phase(demo)).toBe("recording");
    const socket = sockets.latest();
    socket.open();
    await settle();
    socket.receive({ type: "ready" });
    nativeDouble.emit("audio-pcm-frame", { data: b64(1), sequence: 0 });
    nativeDouble.emit("audio-pcm-frame", { data: b64(2), sequence: 1 });

    await hotkey();
    expect(phase(demo)).toBe("processing");
    const [start, stop] = socket.textMessages();
    expect(start).toMatchObject({ type: "start", sampleRate: 48000, token: "demo-token" });
    expect(stop).toEqual({ type: "stop", enhancementMode: "formatted" });
    expect(socket.binaryFrames()).toEqual([[1], [2], [9]]);
    socket.receive({ type: "final", text: "  Could you pick up milk and eggs?  " });
    await settle();

    expect(demo.getState()).toEqual({ phase: "done", text: "Could you pick up milk and eggs?", errorKind: null });
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(upload).not.toHaveBeenCalled();
    expect(calls("paste_at_cursor")).toEqual([]);
    expect(calls("delete_recording_file")).toEqual([{ filePath: "/rec/processed.wav" }, { filePath: "/rec/raw.wav" }]);
  });

  it("uploads the same recording anonymously when the relay drops while it stops", async () => {
    const { demo, sockets, onSuccess, upload } = setup();
    const socket = await startStreaming(sockets);
    await hotkey();
    socket.remoteClose(1011, "relay crashed", false);
    await settle();

    expect(upload).toHaveBeenCalledTimes(1);
    const [path, form, uploadOptions] = upload.mock.calls[0] as [string, FormData, unknown];
    expect(path).toBe("/api/v1/anonymous-demos");
    expect(uploadOptions).toEqual({ timeoutMs: 30_000 });
    const audio = form.get("audio") as File;
    expect([audio.name, audio.type, audio.size]).toEqual(["recording.wav", "audio/wav", WAV.length]);
    expect(calls("read_recording_file")).toEqual([{ filePath: "/rec/processed.wav" }]);
    expect(demo.getState()).toEqual({ phase: "done", text: "From the upload.", errorKind: null });
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(calls("delete_recording_file")).toHaveLength(2);
  });

  it("drops the relay at a gap in the frames and uploads instead", async () => {
    const { demo, sockets, upload } = setup();
    const socket = await startStreaming(sockets);
    nativeDouble.emit("audio-pcm-frame", { data: b64(1), sequence: 0 });
    nativeDouble.emit("audio-pcm-frame", { data: b64(3), sequence: 2 });
    expect(socket.closedWith).not.toBeNull();
    await hotkey();
    await settle();
    expect(socket.binaryFrames()).toEqual([[1]]);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(phase(demo)).toBe("done");
  });

  it.each([
    ["the token request fails", () => Promise.reject(new Error("offline"))],
    ["the answer has no token", () => ({ relayUrl: "ws://127.0.0.1:13399/stream" })],
  ])("records without streaming when %s, and the upload's empty text means no speech", async (_name, token) => {
    const { demo, sockets, onSuccess } = setup({ token, uploadText: "   " });
    await hotkey();
    expect(calls("start_recording")).toEqual([{ streamPcm: false }]);
    expect(sockets.sockets).toHaveLength(0);
    await hotkey();
    await settle();
    expect(demo.getState()).toEqual({ phase: "error", text: "", errorKind: "noSpeech" });
    expect(onSuccess).not.toHaveBeenCalled();
    expect(calls("delete_recording_file")).toHaveLength(2);
  });

  it("reads a relay answer of noise as no speech", async () => {
    const { demo, sockets, upload } = setup();
    const socket = await startStreaming(sockets);
    await hotkey();
    socket.receive({ type: "final", status: "noise", text: "" });
    await settle();
    expect(demo.getState().errorKind).toBe("noSpeech");
    expect(upload).not.toHaveBeenCalled();
  });

  it("clears a recording left running, shows the error, and starts normally on the next toggle", async () => {
    const { demo } = setup({ token: () => Promise.reject(new Error("offline")) });
    nativeDouble.handle("start_recording", () => {
      throw "Already recording";
    });
    await hotkey();
    expect(demo.getState()).toMatchObject({ phase: "error", errorKind: "generic" });
    expect(calls("cancel_recording")).toHaveLength(1);
    nativeDouble.handle("start_recording", () => 16000);
    await hotkey();
    expect(demo.getState()).toMatchObject({ phase: "recording", errorKind: null });
  });

  it("stops by itself after 85 s and fails generically when the native stop gives no file", async () => {
    const { demo, upload } = setup({ token: () => Promise.reject(new Error("offline")) });
    nativeDouble.handle("stop_recording", () => {
      throw "no recording";
    });
    await hotkey();
    await settle(DEMO_AUTO_STOP_MS - 1);
    expect(phase(demo)).toBe("recording");
    await settle(1);
    expect(calls("stop_recording")).toHaveLength(1);
    expect(demo.getState()).toMatchObject({ phase: "error", errorKind: "generic" });
    expect(upload).not.toHaveBeenCalled();
    expect(calls("delete_recording_file")).toEqual([]);
  });

  it("cancels the native recording when the step is left, and a start overtaken by leaving cancels its own", async () => {
    const { demo, sockets } = setup();
    await hotkey();
    demo.setActive(false);
    expect(phase(demo)).toBe("idle");
    expect(calls("cancel_recording")).toHaveLength(1);
    expect(sockets.latest().closedWith).not.toBeNull();
    // The hotkey no longer reaches the demo once the step is left.
    await hotkey();
    expect(calls("start_recording")).toHaveLength(1);

    demo.setActive(true);
    let answerStart: (value: unknown) => void = () => undefined;
    nativeDouble.handle("start_recording", () => new Promise((resolve) => (answerStart = resolve)));
    await hotkey();
    demo.setActive(false);
    answerStart({ sample_rate: 16000 });
    await settle();
    expect(phase(demo)).toBe("idle");
    expect(calls("cancel_recording")).toHaveLength(3);
    expect(sockets.sockets).toHaveLength(1);
  });
});
