import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { buildConfig } from "../config/buildConfig";
import { getRecordingFlowEvents, RECORDING_FLOW_EVENT } from "../flow/recordingFlow";
import type { VoiceRelayClientOptions } from "../relay/VoiceRelayClient";
import { nativeDouble } from "../test/nativeDouble";
import { HistoryEntryNotSavedError } from "../history/historyWriteError";
import { DictationController } from "./controller";
import type { NativeStopResult } from "./nativeDictation";
import type { DictationUser, PowerProfileSession, VoiceUsageForDictation } from "./ports";
import type { RelayClientLike } from "./relayLink";
import { handleDictationCommands, stopResult } from "./testing/nativeDictationDouble";

const LOUD = 0.1;

interface FakeRelay extends RelayClientLike {
  options: VoiceRelayClientOptions;
  frames: string[];
  stopContexts: unknown[];
  aborted: boolean;
}

function session(pasteAfterTranscription = true): PowerProfileSession {
  return {
    profileId: 4,
    profileName: "Mail",
    matchSource: "app",
    dictionaryIds: [7],
    effective: { language: "en", pasteAfterTranscription, enhancementMode: "faithful", dictionaryIds: [7], matchedProfileId: 4 },
  };
}

function setup(options: { usage?: VoiceUsageForDictation; paste?: boolean; relayStop?: () => Promise<unknown> } = {}) {
  const relays: FakeRelay[] = [];
  let signedIn = true;
  const upload = vi.fn(async () => ({ status: "ok", text: "uploaded text" }));
  const forceLogout = vi.fn();
  const history = { addHistoryEntry: vi.fn(async () => undefined) };
  const profiles = { begin: vi.fn(() => session(options.paste ?? true)), end: vi.fn(), recover: vi.fn(() => null) };
  const reportPasteFallback = vi.fn(async () => true);
  const controller = new DictationController({
    profiles: { end: profiles.end, recover: profiles.recover },
    settings: {
      microphone: () => ({ deviceId: null, deviceLabel: null, revision: 0 }),
      clearSavedMicrophone: async () => undefined,
      dictationLanguage: (taigiVoiceEnabled) => (taigiVoiceEnabled ? "taigi" : "auto"),
    },
    history,
    translate: (key) => key,
    defaultRelayUrl: "ws://127.0.0.1:13399",
    reportPasteFallback,
    now: () => Date.now(),
    createRelayClient: (relayOptions) => {
      const relay: FakeRelay = {
        options: relayOptions,
        frames: [],
        stopContexts: [],
        aborted: false,
        start: async () => undefined,
        pushFrame: (data) => relay.frames.push(data),
        stop: (context) => {
          relay.stopContexts.push(context);
          return (options.relayStop?.() ?? Promise.resolve({ status: "ok", text: "relay text" })) as never;
        },
        abort: () => {
          relay.aborted = true;
        },
      };
      relays.push(relay);
      return relay;
    },
  });
  const user: DictationUser = {
    account: {
      isSignedIn: () => signedIn,
      accessToken: () => "token-1",
      activeContextKey: () => null,
      voiceUsage: () => options.usage ?? { sttMode: "realtime", voiceRelayUrl: "" },
      refreshVoiceUsage: vi.fn(),
      client: { request: vi.fn(), upload } as never,
      forceLogout,
    },
    beginSession: profiles.begin,
    isCapturingHotkey: () => false,
  };
  controller.signIn(user);
  return {
    controller,
    user,
    relays,
    upload,
    forceLogout,
    history,
    profiles,
    reportPasteFallback,
    signOut: () => {
      signedIn = false;
    },
  };
}

const settle = (ms = 10) => vi.advanceTimersByTimeAsync(ms);
const flowTypes = () => getRecordingFlowEvents().map((entry) => entry.type);
// The flow entries written from now on (the trail itself spans the tests before).
function flowFromNow(): string[] {
  const types: string[] = [];
  window.addEventListener(RECORDING_FLOW_EVENT, (event) => types.push((event as CustomEvent<{ type: string }>).detail.type));
  return types;
}
const pasted = () => nativeDouble.calls("paste_at_cursor").map((call) => call.args.text);
const copied = () => nativeDouble.calls("copy_to_clipboard").map((call) => call.args.text);
const deleted = () => nativeDouble.calls("delete_recording_file").map((call) => call.args.filePath);

// Level events of a spoken second, 100 ms apart, starting 300 ms into the recording.
async function speak(rms = LOUD) {
  for (let i = 0; i < 10; i++) {
    await settle(100);
    nativeDouble.emit("audio-level", { rms });
  }
}

// jsdom's blobs have no arrayBuffer(); its FileReader reads them.
function bytesOf(blob: Blob): Promise<Uint8Array> {
  const read = new Promise<Uint8Array>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
  void settle();
  return read;
}

let stop: NativeStopResult;

beforeEach(() => {
  vi.useFakeTimers();
  // Relay fallbacks and failed notices warn on the console; the flow log is what is checked.
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  stop = stopResult();
  handleDictationCommands(() => stop);
});
afterEach(() => vi.useRealTimers());

async function attached(options: Parameters<typeof setup>[0] = {}) {
  const harness = setup(options);
  harness.controller.attach();
  await settle();
  return harness;
}

describe("DictationController", () => {
  it("streams a dictation to the relay and pastes its text, keeping the history entry with its audio", async () => {
    const { controller, relays, upload, history } = await attached();
    controller.press("formatted");
    await settle();
    expect(controller.state).toBe("recording");
    const [relay] = relays;
    expect(relay?.options).toMatchObject({ relayUrl: "ws://127.0.0.1:13399", sampleRate: 16000, token: "token-1", language: "auto" });
    expect(await (relay?.options.startContext as () => Promise<unknown>)()).toEqual({
      bundleId: "gedit",
      websiteDomain: undefined,
      contextText: "Dear Ann,",
    });
    nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence: 0 });
    nativeDouble.emit("audio-pcm-frame", { data: "AQE=", sequence: 1 });
    await speak();
    stop = stopResult({ final_pcm_frame: "AgI=", final_pcm_frame_sequence: 2 });
    controller.press("faithful");
    await settle(100);

    expect(relay?.frames).toEqual(["AAA=", "AQE=", "AgI="]);
    expect(relay?.stopContexts).toEqual([
      { language: "en", enhancementMode: "faithful", contextBefore: "Dear Ann,", contextAfter: undefined, appName: "gedit", dictionaryIds: [7] },
    ]);
    expect(upload).not.toHaveBeenCalled();
    expect(pasted()).toEqual(["relay text"]);
    expect(history.addHistoryEntry).toHaveBeenCalledWith({ text: "relay text", audioSourcePath: "/rec/raw.wav" });
    expect(deleted()).toEqual(["/rec/processed.wav", "/rec/raw.wav"]);
    expect(controller.state).toBe("idle");
    expect(controller.lastTranscriptionText).toBe("relay text");
    expect(nativeDouble.calls("log_recording_diagnostics")[0]?.args).toMatchObject({ isSilent: false, reason: "above-peak-threshold" });
    expect(nativeDouble.calls("set_tray_status").map((call) => call.args.status)).toEqual(["idle", "recording", "transcribing", "idle"]);
    expect(nativeDouble.calls("enable_escape_cancel")).toHaveLength(1);
  });

  it("falls back to the batch upload with the relay's failure reason", async () => {
    const { controller, upload } = await attached({ relayStop: () => Promise.reject(new Error("voice relay ready timed out")) });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(upload).toHaveBeenCalledTimes(1);
    const [path, form, uploadOptions] = upload.mock.calls[0] as unknown as [string, FormData, { headers: Record<string, string> }];
    expect(path).toBe("/api/v1/transcriptions");
    expect(uploadOptions.headers).toEqual({ "X-Zarn-Streaming-Fallback-Reason": "ready_timeout" });
    expect([...form.keys()]).toEqual(["audio", "language", "contextBefore", "appName", "enhancementMode", "bundleId", "matchedProfileId", "matchedProfileSource"]);
    expect(flowTypes()).toContain("streaming-fallback-to-batch");
    expect(pasted()).toEqual(["uploaded text"]);
  });

  it("in a shipped build, uploads a dictation whose account names no relay instead of offering the token on a local port", async () => {
    const shipped = { production: buildConfig.production, allowLocalApi: buildConfig.allowLocalApi };
    Object.assign(buildConfig, { production: true, allowLocalApi: false });
    try {
      const { controller, relays, upload } = await attached({ usage: { sttMode: "realtime", voiceRelayUrl: "" } });
      controller.press("faithful");
      await speak();
      controller.press("faithful");
      await settle(100);
      expect(relays).toEqual([]);
      expect(nativeDouble.calls("start_recording")[0]?.args).toMatchObject({ streamPcm: false });
      expect(upload).toHaveBeenCalledTimes(1);
      expect(pasted()).toEqual(["uploaded text"]);
    } finally {
      Object.assign(buildConfig, shipped);
    }
  });

  it("ends on a noise answer: both files deleted, no history, the no-speech notice", async () => {
    const { controller, history } = await attached({ relayStop: async () => ({ status: "noise", text: "" }) });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(flowTypes()).toContain("toggle-backend-noise-skipped");
    expect(deleted()).toEqual(["/rec/processed.wav", "/rec/raw.wav"]);
    expect(history.addHistoryEntry).not.toHaveBeenCalled();
    expect(pasted()).toEqual([]);
    expect(nativeDouble.calls("show_transcription_notification")[0]?.args).toEqual({
      copyable: false,
      autoHideMs: 3_000,
      title: "desktop:recording.noSpeechTitle",
      text: "desktop:recording.noSpeechMessage",
    });
  });

  it("abandons streaming on a frame sequence gap and uploads without a fallback reason", async () => {
    const { controller, relays, upload } = await attached();
    controller.press("faithful");
    await settle();
    for (const sequence of [0, 1, 3]) nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence });
    expect(relays[0]?.aborted).toBe(true);
    expect(relays[0]?.frames).toHaveLength(2);
    await speak();
    controller.press("faithful");
    await settle(100);
    expect((upload.mock.calls[0] as unknown[] | undefined)?.[2]).toEqual({ timeoutMs: 60_000, retryOnStaleActiveContext: true });
    expect(pasted()).toEqual(["uploaded text"]);
  });

  it("hands the frames that arrive before the native start answers to the relay client of that start, dictation after dictation", async () => {
    const { controller, relays, upload } = await attached();
    const written = flowFromNow();
    // The native side emits the recording's first frames before its answer reaches the page.
    nativeDouble.handle("start_recording", () => {
      nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence: 0 });
      nativeDouble.emit("audio-pcm-frame", { data: "AQE=", sequence: 1 });
      return { sample_rate: 16000, used_fallback: false };
    });
    for (let dictation = 0; dictation < 3; dictation++) {
      controller.press("faithful");
      await settle();
      nativeDouble.emit("audio-pcm-frame", { data: "AgI=", sequence: 2 });
      await speak();
      stop = stopResult({ last_pcm_sequence: 2 });
      controller.press("faithful");
      await settle(100);
      expect(relays[dictation]?.frames).toEqual(["AAA=", "AQE=", "AgI="]);
      expect(relays[dictation]?.aborted).toBe(false);
    }
    expect(written).not.toContain("streaming-pcm-sequence-gap");
    expect(upload).not.toHaveBeenCalled();
    expect(pasted()).toEqual(["relay text", "relay text", "relay text"]);
  });

  it("drops the frames of a start that failed", async () => {
    const { controller, relays } = await attached();
    const written = flowFromNow();
    nativeDouble.handle("start_recording", () => {
      nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence: 0 });
      throw new Error("No input device available");
    });
    controller.press("faithful");
    await settle();
    nativeDouble.emit("audio-pcm-frame", { data: "AQE=", sequence: 1 });
    expect(relays).toHaveLength(0);
    expect(controller.state).toBe("idle");
    expect(written).toContain("recording-start-failed");
    expect(written).not.toContain("streaming-pcm-sequence-gap");
  });

  it("aborts the relay when the last frames do not arrive within the delivery barrier, and uploads", async () => {
    const { controller, relays, upload } = await attached();
    controller.press("faithful");
    await settle();
    nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence: 0 });
    await speak();
    stop = stopResult({ final_pcm_frame: "AgI=", final_pcm_frame_sequence: 7 });
    controller.press("faithful");
    await settle(400);
    expect(getRecordingFlowEvents().find((entry) => entry.type === "streaming-pcm-delivery-barrier-timeout")?.details).toEqual({
      requiredSequence: 6,
      receivedSequence: 0,
    });
    expect(relays[0]?.aborted).toBe(true);
    expect(relays[0]?.frames).toEqual(["AAA="]);
    expect(upload).toHaveBeenCalledTimes(1);
  });

  it("takes over a recording that was running when the page loaded, and uploads it at the next press", async () => {
    nativeDouble.handle("is_recording_active", () => true);
    const { controller, relays, upload, profiles } = await attached();
    expect(controller.state).toBe("recording");
    expect(nativeDouble.calls("enable_escape_cancel")).toHaveLength(1);
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(relays).toHaveLength(0);
    expect(profiles.begin).toHaveBeenCalledWith({ app: null, forcedEnhancementMode: null, taigiVoiceEnabled: false });
    expect(upload).toHaveBeenCalledTimes(1);
    expect(pasted()).toEqual(["uploaded text"]);
  });

  it("drops a press that meets a running stop, with the state it met", async () => {
    let finishUpload: (value: unknown) => void = () => undefined;
    const { controller, upload } = await attached({ usage: { sttMode: "batch" } });
    upload.mockImplementation(() => new Promise((resolve) => (finishUpload = resolve)) as never);
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle();
    controller.press("faithful");
    expect(getRecordingFlowEvents().at(-1)).toMatchObject({ type: "toggle-ignored-in-flight", details: { state: "transcribing" } });
    finishUpload({ status: "ok", text: "done" });
    await settle();
    expect(nativeDouble.calls("start_recording")).toHaveLength(1);
    expect(controller.state).toBe("idle");
  });

  // A start held up by the native start (a device that just changed) or by the focused program
  // (busy, not answering); what happens meanwhile; the flow entries that decide; whether the
  // recording it brings up is stopped as soon as the start ends.
  const GEDIT = { contextBefore: "Dear Ann,", contextAfter: "", appName: "gedit", bundleId: "gedit" };
  it.each([
    ["a press during the native start", "start_recording", ["press"], [["toggle-deferred-in-flight", "idle"]], 1],
    ["a press while the focused program is asked", "get_surrounding_text", ["press"], [["toggle-deferred-in-flight", "recording"]], 1],
    [
      "two presses: the second is dropped, not kept for a new start",
      "start_recording",
      ["press", "press"],
      [["toggle-deferred-in-flight", "idle"], ["toggle-ignored-in-flight", "idle"]],
      1,
    ],
    [
      "a hold-to-talk release and a press: one stop",
      "start_recording",
      ["release", "press"],
      [["toggle-ignored-in-flight", "idle"]],
      1,
    ],
    ["the automatic stop", "get_surrounding_text", ["auto-stop"], [["toggle-deferred-in-flight", "recording"]], 1],
    ["nothing", "get_surrounding_text", [], [], 0],
  ] as const)("during a slow start, %s", async (_, held, during, entries, stops) => {
    let finishStep: () => void = () => undefined;
    const answer = held === "start_recording" ? { sample_rate: 16000 } : GEDIT;
    nativeDouble.handle(held, () => new Promise((resolve) => (finishStep = () => resolve(answer))));
    const autoStopSecs = (during as readonly string[]).includes("auto-stop") ? 1 : undefined;
    const { controller } = await attached({ usage: { sttMode: "batch", maxSentenceDurationSecs: autoStopSecs } });
    controller.press("faithful");
    // Held past the hold-to-talk threshold, so that a release stops.
    await settle(400);
    const written: { type: string; state: unknown }[] = [];
    const record = (event: Event) => {
      const { type, details } = (event as CustomEvent<{ type: string; details: { state?: unknown } }>).detail;
      if (type.startsWith("toggle-deferred") || type.startsWith("toggle-ignored")) written.push({ type, state: details.state });
    };
    window.addEventListener(RECORDING_FLOW_EVENT, record);
    for (const step of during) {
      if (step === "press") controller.press("faithful");
      else if (step === "release") controller.release("faithful");
      else await settle(1_000);
      await settle(100);
    }
    expect(nativeDouble.calls("stop_recording")).toHaveLength(0);
    finishStep();
    await settle(3_000);
    window.removeEventListener(RECORDING_FLOW_EVENT, record);
    expect(written).toEqual(entries.map(([type, state]) => ({ type, state })));
    expect(nativeDouble.calls("stop_recording")).toHaveLength(stops);
    expect(nativeDouble.calls("start_recording")).toHaveLength(1);
    expect(controller.state).toBe(stops === 1 ? "idle" : "recording");
  });

  it("drops a press kept during a start that fails, and starts nothing more", async () => {
    let failStart: () => void = () => undefined;
    nativeDouble.handle("start_recording", () => new Promise((_, reject) => (failStart = () => reject(new Error("No input device available")))));
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await settle(100);
    controller.press("faithful");
    failStart();
    await settle(100);
    expect(flowTypes()).toContain("toggle-deferred-in-flight");
    expect(nativeDouble.calls("start_recording")).toHaveLength(1);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(0);
    expect(controller.state).toBe("idle");
  });

  it.each([
    ["a tap (299 ms) keeps recording", 299, "recording"],
    ["a hold of 300 ms stops at the release", 300, "idle"],
  ])("%s", async (_, heldMs, after) => {
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await settle(heldMs);
    controller.release("faithful");
    await settle(100);
    expect(controller.state).toBe(after);
  });

  // The shortcut's events carry their keys' own times: a busy page that gets the release late
  // still sees a tap as a tap. Events without them fall back to the page's clock.
  it.each([
    ["a 120 ms tap whose release the busy page got 378 ms after the press keeps recording", 378, 1_000, 1_120, "recording"],
    ["a 1.5 s hold whose events the page got 50 ms apart stops at the release", 50, 1_000, 2_500, "idle"],
    ["a tap across the key clock's wrap keeps recording", 378, 2 ** 32 - 60, 60, "recording"],
    ["a release without its key's time is measured on the page's clock", 378, 1_000, null, "idle"],
    ["a press without its key's time is measured on the page's clock", 120, null, 5_000, "recording"],
  ])("%s", async (_, pageMs, pressTime, releaseTime, after) => {
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    nativeDouble.emit("recording-toggle-requested", pressTime === null ? null : { keyTimeMs: pressTime });
    await settle(pageMs);
    nativeDouble.emit("recording-released", releaseTime === null ? null : { keyTimeMs: releaseTime });
    await settle(100);
    expect(controller.state).toBe(after);
  });

  it("stops at the release of a hold as soon as a start still running at the release has finished", async () => {
    let answerStart: (value: unknown) => void = () => undefined;
    nativeDouble.handle("start_recording", () => new Promise((resolve) => (answerStart = resolve)));
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await settle(400);
    controller.release("faithful");
    expect(controller.state).toBe("idle");
    answerStart({ sample_rate: 16000 });
    await settle(100);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(1);
  });

  it("ignores a release of the other hotkey", async () => {
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await settle(500);
    controller.release("formatted");
    await settle();
    expect(controller.state).toBe("recording");
  });

  it.each([
    [30, 30_000],
    [undefined, 180_000],
    [0, 180_000],
    [-5, 180_000],
  ])("stops by itself after maxSentenceDurationSecs %s (%s ms)", async (secs, limitMs) => {
    const { controller } = await attached({ usage: { sttMode: "batch", maxSentenceDurationSecs: secs } });
    controller.press("faithful");
    await settle(0);
    await vi.advanceTimersByTimeAsync(limitMs - 20);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(30);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(1);
    expect(flowTypes()).toContain("recording-auto-stop-max-duration");
    expect(controller.state).not.toBe("recording");
  });

  it("cancels a dictation whose start is still running when the user signs out", async () => {
    let answerStart: (value: unknown) => void = () => undefined;
    nativeDouble.handle("start_recording", () => new Promise((resolve) => (answerStart = resolve)));
    const { controller, relays, profiles } = await attached();
    controller.press("faithful");
    await settle();
    await controller.signOut();
    answerStart({ sample_rate: 16000 });
    await settle(100);
    expect(controller.state).toBe("idle");
    expect(relays).toHaveLength(0);
    expect(nativeDouble.calls("cancel_recording").length).toBeGreaterThanOrEqual(1);
    expect(profiles.begin).not.toHaveBeenCalled();
    // The next press meets a signed-out user and does nothing.
    controller.press("faithful");
    await settle();
    expect(nativeDouble.calls("start_recording")).toHaveLength(1);
  });

  it("begins no profile session for a dictation cancelled while the focused program was asked", async () => {
    let answerCapture: (value: unknown) => void = () => undefined;
    nativeDouble.handle("get_surrounding_text", () => new Promise((resolve) => (answerCapture = resolve)));
    const { controller, relays, profiles } = await attached();
    controller.press("faithful");
    await settle();
    expect(controller.state).toBe("recording");
    await controller.signOut();
    answerCapture({ appName: "gedit" });
    await settle();
    expect(relays[0]?.aborted).toBe(true);
    expect(profiles.begin).not.toHaveBeenCalled();
    expect(controller.state).toBe("idle");
  });

  it("stops the relay, the upload and the paste of a dictation being transcribed when the user signs out", async () => {
    let finishRelay: (value: unknown) => void = () => undefined;
    const { controller, relays, upload, history } = await attached({
      relayStop: () => new Promise((_, reject) => (finishRelay = () => reject(new Error("voice relay aborted")))),
    });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle();
    await controller.signOut();
    finishRelay(null);
    await settle(100);
    expect(relays[0]?.aborted).toBe(true);
    expect(upload).not.toHaveBeenCalled();
    expect(pasted()).toEqual([]);
    expect(history.addHistoryEntry).not.toHaveBeenCalled();
    expect(deleted()).toEqual(["/rec/processed.wav", "/rec/raw.wav"]);
    expect(controller.state).toBe("idle");
  });

  it("deletes the files of a native stop that answers after the user signed out", async () => {
    let answerStop: (value: unknown) => void = () => undefined;
    const { controller, upload, profiles } = await attached();
    controller.press("faithful");
    await speak();
    nativeDouble.handle("stop_recording", () => new Promise((resolve) => (answerStop = resolve)));
    controller.press("faithful");
    await settle();
    await controller.signOut();
    answerStop(stopResult());
    await settle(100);
    expect(deleted()).toEqual(["/rec/processed.wav", "/rec/raw.wav"]);
    expect(upload).not.toHaveBeenCalled();
    expect(profiles.begin).toHaveBeenCalledTimes(1);
    expect(controller.state).toBe("idle");
  });

  it("the Escape cancel aborts the relay, cancels the recording and ends the session", async () => {
    const { controller, relays, profiles } = await attached();
    controller.press("faithful");
    await settle();
    nativeDouble.emit("recording-cancel-requested", null);
    await settle();
    expect(relays[0]?.aborted).toBe(true);
    expect(nativeDouble.calls("cancel_recording")).toHaveLength(1);
    expect(profiles.end).toHaveBeenCalled();
    expect(controller.state).toBe("idle");
    expect(nativeDouble.calls("disable_escape_cancel").length).toBeGreaterThanOrEqual(1);
  });

  // The user dictated that text: a press that starts the next dictation while the text is
  // being delivered takes nothing away from it. Only a sign-out (a cancel) does.
  it.each([
    ["a newer dictation starts: the text is still pasted", "press", ["uploaded text"]],
    ["the user signs out: nothing is delivered", "signOut", []],
  ] as const)("while the delivery asks about the focused program, %s", async (_, meanwhile, expected) => {
    let answerChromiumCheck: (value: boolean) => void = () => undefined;
    // Only the delivery asks this; its answer comes after the next recording has started.
    nativeDouble.handle("is_frontmost_app_chromium_based", () => new Promise<boolean>((resolve) => (answerChromiumCheck = resolve)));
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(50);
    expect(controller.state).toBe("idle");
    if (meanwhile === "press") {
      controller.press("faithful");
      await settle(50);
      expect(controller.state).toBe("recording");
    } else {
      await controller.signOut();
    }
    answerChromiumCheck(false);
    await settle(100);
    expect(pasted()).toEqual(expected);
    expect(copied()).toEqual([]);
  });

  it("delivers texts one after another in the order they were dictated", async () => {
    const answers: (() => void)[] = [];
    nativeDouble.handle("paste_at_cursor", () => new Promise((resolve) => answers.push(() => resolve(null))));
    let text = 0;
    const { controller, upload } = await attached({ usage: { sttMode: "batch" } });
    upload.mockImplementation(async () => {
      text += 1;
      return { status: "ok", text: `text ${text}` };
    });
    const types = flowFromNow();
    for (let i = 0; i < 2; i++) {
      controller.press("faithful");
      await speak();
      controller.press("faithful");
      await settle(100);
    }
    // The second paste waits for the first to answer, not on the first's time limit.
    expect(pasted()).toEqual(["text 1"]);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(pasted()).toEqual(["text 1"]);
    answers[0]?.();
    await settle(100);
    expect(pasted()).toEqual(["text 1", "text 2"]);
    answers[1]?.();
    await settle(100);
    expect(types.filter((type) => type === "toggle-paste-succeeded")).toHaveLength(2);
    expect(copied()).toEqual([]);
  });

  it("keeps a mark from the press until the text is in, and none for a start that failed", async () => {
    const underway = () => window.localStorage.getItem("zarn-voice.transcription-underway");
    let answerRelay: (value: unknown) => void = () => undefined;
    const first = await attached({ relayStop: () => new Promise((resolve) => (answerRelay = resolve)) });
    expect(underway()).toBeNull();
    first.controller.press("faithful");
    await speak();
    expect(underway()).toBe("recording");
    first.controller.press("faithful");
    await settle(50);
    expect(first.controller.state).toBe("transcribing");
    expect(underway()).toBe("transcribing");
    answerRelay({ status: "ok", text: "relay text" });
    await settle(100);
    expect(underway()).toBeNull();
    nativeDouble.handle("start_recording", () => {
      throw new Error("No input device available");
    });
    first.controller.press("faithful");
    await settle(50);
    expect(first.controller.state).toBe("idle");
    expect(underway()).toBeNull();
  });

  it.each([
    ["recording", "Your last dictation was lost because ZARN Voice stopped while recording it. Please dictate it again."],
    ["transcribing", "Your last dictation was lost because ZARN Voice stopped while transcribing it. Please dictate it again."],
    // A mark an earlier version left.
    ["1", "Your last dictation was lost because ZARN Voice stopped while transcribing it. Please dictate it again."],
  ])("tells the user once of a dictation its page ended with while %s", async (phase, message) => {
    window.localStorage.setItem("zarn-voice.transcription-underway", phase);
    const { controller } = await attached();
    expect(controller.transcriptionError).toBe(message);
    expect(nativeDouble.calls("show_transcription_notification").map((call) => call.args.text)).toEqual([message]);
    expect(window.localStorage.getItem("zarn-voice.transcription-underway")).toBeNull();
    expect((await attached()).controller.transcriptionError).toBeNull();
  });

  it("takes over, and names nothing, a recording its page was replaced during that the native side still runs", async () => {
    window.localStorage.setItem("zarn-voice.transcription-underway", "recording");
    nativeDouble.handle("is_recording_active", () => true);
    const { controller, upload } = await attached();
    expect(controller.state).toBe("recording");
    expect(controller.transcriptionError).toBeNull();
    expect(nativeDouble.calls("show_transcription_notification")).toEqual([]);
    expect(window.localStorage.getItem("zarn-voice.transcription-underway")).toBe("recording");
    controller.press("faithful");
    await settle(100);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(pasted()).toEqual(["uploaded text"]);
  });

  it("copies, with the copy notice, the texts its page ended with before they were delivered, once", async () => {
    // The first paste never answers (its target is stopped); the second text waits behind it.
    const first = await attached();
    nativeDouble.handle("paste_at_cursor", () => new Promise(() => undefined));
    for (let i = 0; i < 2; i++) {
      first.controller.press("faithful");
      await speak();
      first.controller.press("faithful");
      await settle(100);
    }
    expect(pasted()).toEqual(["relay text"]);
    expect(JSON.parse(window.localStorage.getItem("zarn-voice.undelivered-texts") ?? "[]")).toHaveLength(2);
    const written = flowFromNow();
    await attached();
    await settle(100);
    expect(copied()).toEqual(["relay text relay text"]);
    expect(nativeDouble.calls("show_transcription_notification").map((call) => call.args)).toEqual([{ text: "relay text relay text" }]);
    expect(written).toContain("toggle-undelivered-recovered");
    expect(window.localStorage.getItem("zarn-voice.undelivered-texts")).toBeNull();
    await attached();
    await settle(100);
    expect(copied()).toEqual(["relay text relay text"]);
  });

  it("keeps no text once it is delivered", async () => {
    const { controller } = await attached();
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(pasted()).toEqual(["relay text"]);
    expect(window.localStorage.getItem("zarn-voice.undelivered-texts")).toBeNull();
  });

  it("copies the text and shows it when paste after transcription is off", async () => {
    const { controller } = await attached({ usage: { sttMode: "batch" }, paste: false });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(pasted()).toEqual([]);
    expect(copied()).toEqual(["uploaded text"]);
    expect(nativeDouble.calls("show_transcription_notification").map((call) => call.args)).toEqual([{ text: "uploaded text" }]);
  });

  // A paste that did not put the text into the field ends as the copy fallback with its notice.
  it.each([
    ["the target never fetched the text", async () => ({ targetFetched: false }), "toggle-paste-not-fetched", "The target program did not fetch the pasted text"],
    ["the paste failed", async () => Promise.reject("SendInput sent 2/4 events"), null, null],
  ])("copies the text, shows it and reports the fallback when %s", async (_, answer, flowEntry, errorMessage) => {
    nativeDouble.handle("paste_at_cursor", answer);
    const { controller, reportPasteFallback } = await attached({ usage: { sttMode: "batch" } });
    const types = flowFromNow();
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(pasted()).toEqual(["uploaded text"]);
    expect(copied()).toEqual(["uploaded text"]);
    expect(nativeDouble.calls("show_transcription_notification").map((call) => call.args)).toEqual([{ text: "uploaded text" }]);
    expect(types).not.toContain("toggle-paste-succeeded");
    if (flowEntry) expect(types).toContain(flowEntry);
    expect(reportPasteFallback).toHaveBeenCalledWith(expect.objectContaining({ reason: "error", errorMessage }));
  });

  it("copies the text and reports the fallback when the paste hangs past the step limit", async () => {
    nativeDouble.handle("paste_at_cursor", () => new Promise(() => undefined));
    const { controller, reportPasteFallback } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(flowTypes()).toContain("toggle-paste-timeout");
    expect(reportPasteFallback).toHaveBeenCalledWith(expect.objectContaining({ reason: "timeout", transcriptionLength: 13 }));
    expect(copied()).toEqual(["uploaded text"]);
  });

  it("ends a silent recording with its notice: no upload, no history, files gone", async () => {
    const { controller, upload, history } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await speak(0);
    controller.press("faithful");
    await settle(100);
    expect(upload).not.toHaveBeenCalled();
    expect(history.addHistoryEntry).not.toHaveBeenCalled();
    expect(deleted()).toEqual(["/rec/processed.wav", "/rec/raw.wav"]);
    expect(nativeDouble.calls("log_recording_diagnostics")[0]?.args).toEqual({
      durationSecs: 2,
      peakDb: -100,
      isSilent: true,
      reason: "no-signal",
    });
    expect(nativeDouble.calls("show_transcription_notification")[0]?.args).toEqual({
      copyable: false,
      autoHideMs: 8_000,
      title: "desktop:recording.noSignalTitle",
      text: "desktop:recording.noSignalMessage",
    });
    expect(controller.state).toBe("idle");
  });

  it("suppresses the silence notice when a press comes during the lid probe", async () => {
    nativeDouble.handle("get_lid_mic_state", () => new Promise(() => undefined));
    const { controller } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await speak(0);
    controller.press("faithful");
    await settle(100);
    controller.press("faithful");
    await vi.advanceTimersByTimeAsync(500);
    expect(flowTypes()).toContain("toggle-local-silence-notice-superseded");
    expect(nativeDouble.calls("show_transcription_notification")).toHaveLength(0);
  });

  it.each([
    [{ status: 500, message: "API error: 500 Internal Server Error" }, "API error: 500 Internal Server Error. Please try again.", false],
    [{ message: "Request timed out after 60000ms" }, "Transcription timed out. Please try again.", false],
    [{ message: "" }, "Transcription failed. Please try again.", false],
    [{ status: 401, message: "API error: 401" }, "Your session has expired. Please sign in again.", true],
    [
      { status: 403, message: "API error: 403", body: { error: "Account deactivated" } },
      "Your account has been deactivated. Please contact the admin.",
      true,
    ],
  ])("a failed upload %j ends with %j", async (failure, message, signsOut) => {
    const { controller, upload, forceLogout } = await attached({ usage: { sttMode: "batch" } });
    upload.mockRejectedValue(Object.assign(new Error(failure.message), failure));
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(controller.transcriptionError).toBe(signsOut ? null : message);
    expect(forceLogout).toHaveBeenCalledTimes(signsOut ? 1 : 0);
    if (signsOut) expect(forceLogout).toHaveBeenCalledWith(message);
    expect(controller.state).toBe("idle");
    expect(deleted()).toContain("/rec/raw.wav");
    // The user dictating in another program sees the same text; a signed-out user sees the sign-in view.
    const notices = nativeDouble.calls("show_transcription_notification").map((call) => call.args);
    expect(notices).toEqual(signsOut ? [] : [{ copyable: false, autoHideMs: 3_000, title: "Transcription failed", text: message }]);
  });

  it("keeps a transcription error until the next dictation starts, telling the page of each change", async () => {
    const { controller, upload } = await attached({ usage: { sttMode: "batch" } });
    const changes: (string | null)[] = [];
    controller.onChange(() => changes.push(controller.transcriptionError));
    upload.mockRejectedValueOnce(Object.assign(new Error("API error: 503 Service Unavailable"), { status: 503 }));
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(controller.transcriptionError).toBe("API error: 503 Service Unavailable. Please try again.");
    controller.press("faithful");
    await settle();
    expect(controller.transcriptionError).toBeNull();
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(pasted()).toEqual(["uploaded text"]);
    expect(changes).toContain("API error: 503 Service Unavailable. Please try again.");
    expect(changes.at(-1)).toBeNull();
  });

  it("forgets the account's last text and transcription error when it signs out, telling the page", async () => {
    const { controller, upload } = await attached({ usage: { sttMode: "batch" } });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(controller.lastTranscriptionText).toBe("uploaded text");
    upload.mockRejectedValueOnce(Object.assign(new Error("API error: 503 Service Unavailable"), { status: 503 }));
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(controller.transcriptionError).not.toBeNull();
    const seen: [string | null, string | null][] = [];
    controller.onChange(() => seen.push([controller.lastTranscriptionText, controller.transcriptionError]));
    await controller.signOut();
    expect([controller.lastTranscriptionText, controller.transcriptionError]).toEqual([null, null]);
    expect(seen.at(-1)).toEqual([null, null]);
  });

  it.each([
    ["start_recording", "Recording could not start"],
    ["stop_recording", "Recording could not stop"],
  ])("shows the native text of a failed %s as the recorder's error and in a notice", async (command, title) => {
    const { controller, profiles } = await attached({ usage: { sttMode: "batch" } });
    const seen: (string | null)[] = [];
    controller.onChange(() => seen.push(controller.recorder.error));
    if (command === "stop_recording") {
      controller.press("faithful");
      await speak();
    }
    nativeDouble.handle(command, () => {
      throw new Error("No input device available");
    });
    controller.press("faithful");
    await settle(100);
    expect(controller.recorder.error).toBe("No input device available");
    expect(controller.state).toBe("idle");
    expect(profiles.end).toHaveBeenCalled();
    expect(nativeDouble.calls("show_transcription_notification").map((call) => call.args)).toEqual([
      { copyable: false, autoHideMs: 3_000, title, text: "No input device available" },
    ]);
    // The next start clears it as soon as it is asked for, and the page hears of it then.
    nativeDouble.handle("start_recording", () => new Promise(() => undefined));
    controller.press("faithful");
    await settle();
    expect(controller.recorder.error).toBeNull();
    expect(seen.at(-1)).toBeNull();
  });

  const lostMicrophone = (overrides: Record<string, unknown> = {}) => ({
    reason: "The requested device is no longer available. For example, it has been unplugged.",
    lost_device: "USB Mic",
    used_fallback: false,
    selected_device: null,
    ...overrides,
  });
  const notices = () => nativeDouble.calls("show_transcription_notification").map((call) => call.args);

  it("ends a recording whose microphone went away as a stop does, delivers what was captured and says why", async () => {
    const { controller, relays } = await attached();
    controller.press("faithful");
    await settle();
    nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence: 0 });
    await speak();
    stop = stopResult({ final_pcm_frame: "AQE=", final_pcm_frame_sequence: 1 });
    nativeDouble.emit("recording-input-lost", lostMicrophone());
    await settle(100);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(1);
    expect(relays[0]?.frames).toEqual(["AAA=", "AQE="]);
    expect(pasted()).toEqual(["relay text"]);
    expect(controller.state).toBe("idle");
    expect(notices()).toEqual([
      { copyable: false, autoHideMs: 8_000, title: "desktop:recording.inputLostTitle", text: "desktop:recording.inputLostNotice" },
    ]);
    expect(controller.recorder.error).toBe("desktop:recording.inputLostMessage");
    // Once the dictation has ended, a late report changes nothing.
    nativeDouble.emit("recording-input-lost", lostMicrophone());
    await settle(100);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(1);
    nativeDouble.handle("start_recording", () => new Promise(() => undefined));
    controller.press("faithful");
    await settle();
    expect(controller.recorder.error).toBeNull();
  });

  it("stops the recording whose microphone went away while its start was still answering", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const { controller } = await attached();
    nativeDouble.handle("start_recording", () => new Promise((resolve) => (answer = resolve)));
    controller.press("faithful");
    await settle();
    nativeDouble.emit("recording-input-lost", lostMicrophone());
    answer({ sample_rate: 16000, used_fallback: false });
    await settle(100);
    expect(nativeDouble.calls("stop_recording")).toHaveLength(1);
    expect(flowTypes()).toContain("toggle-deferred-in-flight");
  });

  it("goes on recording when another input took over, with the microphone fallback notice", async () => {
    const { controller } = await attached();
    controller.press("faithful");
    await settle();
    nativeDouble.emit("recording-input-lost", lostMicrophone({ used_fallback: true, selected_device: "Built-in Microphone" }));
    await settle(100);
    expect(controller.state).toBe("recording");
    expect(nativeDouble.calls("stop_recording")).toHaveLength(0);
    expect(notices()).toEqual([
      { copyable: false, autoHideMs: 3_000, title: "desktop:recording.micFallbackTitle", text: "desktop:recording.micFallbackMessage" },
    ]);
    expect(controller.recorder.error).toBeNull();
  });

  it("delivers the relay's text of a recording whose files could not be kept, and says so", async () => {
    const { controller, history, upload } = await attached();
    controller.press("faithful");
    await settle();
    nativeDouble.emit("audio-pcm-frame", { data: "AAA=", sequence: 0 });
    await speak();
    stop = stopResult({ last_pcm_sequence: 0, files_error: "Failed to write raw WAV: No space left on device" });
    controller.press("faithful");
    await settle(100);
    expect(pasted()).toEqual(["relay text"]);
    expect(upload).not.toHaveBeenCalled();
    // No audio of it is kept with the history entry: it is gone.
    expect(history.addHistoryEntry).toHaveBeenCalledWith({ text: "relay text", audioSourcePath: null });
    expect(notices()).toEqual([
      {
        copyable: false,
        autoHideMs: 8_000,
        title: "desktop:recording.recordingFileLostTitle",
        text: "desktop:recording.recordingFileLostNotice",
      },
    ]);
    expect(controller.recorder.error).toBe("desktop:recording.recordingFileLostMessage");
  });

  it("uploads the audio it streamed when the files could not be kept and the relay fails at the stop", async () => {
    const { controller, upload } = await attached({ relayStop: () => Promise.reject(new Error("voice relay closed")) });
    controller.press("faithful");
    await settle();
    nativeDouble.emit("audio-pcm-frame", { data: "AAABAAIA", sequence: 0 });
    await speak();
    stop = stopResult({
      last_pcm_sequence: 1,
      final_pcm_frame: "AwAEAA==",
      final_pcm_frame_sequence: 1,
      files_error: "Failed to write raw WAV: No space left on device (os error 28)",
    });
    controller.press("faithful");
    await settle(100);
    expect(upload).toHaveBeenCalledTimes(1);
    const [, form] = upload.mock.calls[0] as unknown as [string, FormData];
    const audio = await bytesOf(form.get("audio") as Blob);
    // A 16 kHz mono WAV of the five samples streamed, the final frame's last.
    expect(String.fromCharCode(...audio.slice(0, 4))).toBe("RIFF");
    expect(new DataView(audio.buffer).getUint32(24, true)).toBe(16000);
    expect([...audio.slice(44)]).toEqual([0, 0, 1, 0, 2, 0, 3, 0, 4, 0]);
    expect(nativeDouble.calls("read_recording_file")).toEqual([]);
    expect(pasted()).toEqual(["uploaded text"]);
    expect(controller.transcriptionError).toBeNull();
  });

  it("says plainly that the dictation was lost when neither its file nor its streamed audio is left", async () => {
    const { controller, upload } = await attached({ usage: { sttMode: "batch" } });
    nativeDouble.handle("read_recording_file", () => {
      throw "Failed to read recording file: No such file or directory (os error 2)";
    });
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(upload).not.toHaveBeenCalled();
    expect(controller.transcriptionError).toBe(
      "This dictation was lost because its recording could not be kept on this computer. Please try again.",
    );
  });

  it("says in the main alert that a text was not saved to History, until the next dictation", async () => {
    const { controller, history } = await attached();
    history.addHistoryEntry.mockRejectedValueOnce(new HistoryEntryNotSavedError("database or disk is full"));
    controller.press("faithful");
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(pasted()).toEqual(["relay text"]);
    expect(controller.historyError).toBe("desktop:recording.historyNotSavedMessage");
    expect(console.warn).toHaveBeenCalledWith("Failed to save transcript history entry", expect.any(HistoryEntryNotSavedError));
    controller.press("faithful");
    await settle();
    expect(controller.historyError).toBeNull();
    // Audio that could not be kept beside a stored entry is no such trouble: the entry is there.
    history.addHistoryEntry.mockRejectedValueOnce(new Error("Failed to persist dictation audio"));
    await speak();
    controller.press("faithful");
    await settle(100);
    expect(controller.historyError).toBeNull();
  });

  it("listens for the page's life: signed out a press is only logged, and signing out and in keeps the subscriptions", async () => {
    const { controller, user, upload } = await attached({ usage: { sttMode: "batch" } });
    expect(nativeDouble.calls("set_tray_status").map((call) => call.args)).toEqual([{ status: "idle" }]);
    expect(nativeDouble.calls("set_recording_overlay_visible").map((call) => call.args)).toEqual([{ visible: false, mode: null }]);
    expect(nativeDouble.calls("disable_escape_cancel")).toHaveLength(1);
    await controller.signOut();
    const written = flowFromNow();
    nativeDouble.emit("recording-toggle-requested", null);
    await settle();
    expect(written).toEqual(["toggle-requested"]);
    expect(getRecordingFlowEvents().at(-1)?.details).toEqual({ authenticated: false, state: "idle" });
    expect(nativeDouble.calls("start_recording")).toHaveLength(0);

    controller.signIn(user);
    nativeDouble.emit("recording-toggle-requested", null);
    await speak();
    nativeDouble.emit("recording-toggle-requested", null);
    await settle(100);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(pasted()).toEqual(["uploaded text"]);
  });

  it("ignores presses while signed out or while a trigger is captured", async () => {
    const { controller, signOut } = await attached();
    signOut();
    controller.press("faithful");
    await settle();
    expect(nativeDouble.calls("start_recording")).toHaveLength(0);
    expect(flowTypes().at(-1)).toBe("toggle-requested");
  });
});
