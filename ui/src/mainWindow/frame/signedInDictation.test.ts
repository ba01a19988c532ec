import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DEFAULT_SETTINGS, type Settings } from "../../settings/schema";
import { storageKeys } from "../../settings/storageKeys";
import { handleDictationCommands, stopResult } from "../../dictation/testing/nativeDictationDouble";
import { nativeDouble } from "../../test/nativeDouble";
import { startPageDictation, startSignedInDictation } from "./signedInDictation";

const settle = (ms = 10) => vi.advanceTimersByTimeAsync(ms);

// The account service as the frame's client sees it: batch dictations, no profiles.
function fakeClient(usage: Record<string, unknown> = {}) {
  const answers: Record<string, unknown> = {
    "/api/v1/voice-usage/me": { sttMode: "batch", voiceRelayUrl: "", maxSentenceDurationSecs: 60, ...usage },
    "/api/v1/organizations/contexts": { contexts: [{ key: "personal", name: "Personal", mode: "personal", role: "owner", isDefault: true }] },
    "/api/v1/power-profiles": [],
    "/api/v1/dictionaries": [],
  };
  return {
    request: vi.fn(async (path: string) => answers[path.split("?")[0] ?? path] ?? null),
    upload: vi.fn(async () => ({ status: "ok", text: "uploaded text" })),
  };
}

function start(
  settings: Partial<Settings> = {},
  capturing = { current: false },
  { usage = {}, updateSettings = async (_partial: Partial<Settings>) => true } = {},
) {
  const client = fakeClient(usage);
  const history = { insertEntry: vi.fn(async () => null) };
  let token: string | null = "token-1";
  const page = startPageDictation({
    settings: () => ({ ...DEFAULT_SETTINGS, ...settings }),
    updateSettings: async () => true,
    history,
    translate: (key) => key,
  });
  const { controller } = page;
  const dictation = startSignedInDictation(controller, {
    userId: 1,
    token: () => token,
    settings: () => ({ ...DEFAULT_SETTINGS, ...settings }),
    updateSettings,
    forceLogout: vi.fn(),
    isCapturingHotkey: () => capturing.current,
    client: client as never,
    translate: (key) => key,
  });
  return { dictation, controller, client, history, signOut: () => (token = null) };
}

async function speakFor(seconds: number) {
  for (let i = 0; i < seconds * 10; i++) {
    await settle(100);
    nativeDouble.emit("audio-level", { rms: 0.1 });
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  handleDictationCommands(() => stopResult({ duration_secs: 1 }));
});
afterEach(() => vi.useRealTimers());

describe("the signed-in frame's dictation", () => {
  it("runs a dictation on the account's voice usage, the settings and the history it was given", async () => {
    const { dictation, client, history } = start({ language: "en" });
    await settle();
    nativeDouble.emit("recording-toggle-requested", null);
    await settle();
    expect(window.localStorage.getItem(storageKeys.activePowerProfileSession)).toContain('"pasteAfterTranscription":true');
    await speakFor(1);
    nativeDouble.emit("recording-toggle-requested", null);
    await settle(100);

    expect(nativeDouble.calls("start_recording")[0]?.args).toMatchObject({ streamPcm: false });
    const [path, form] = client.upload.mock.calls[0] as unknown as [string, FormData];
    expect(path).toBe("/api/v1/transcriptions");
    // "en" dictates as automatic; the session's language is what the upload names.
    expect(form.get("language")).toBe("auto");
    expect(nativeDouble.calls("paste_at_cursor").map((call) => call.args.text)).toEqual(["uploaded text"]);
    expect(history.insertEntry).toHaveBeenCalledWith("uploaded text", { audioSourcePath: "/rec/raw.wav" });
    expect(window.localStorage.getItem(storageKeys.activePowerProfileSession)).toBeNull();
    dictation.stop();
  });

  it("gives a first run's modifier key to the account's default mode once the voice usage names it", async () => {
    window.localStorage.setItem(storageKeys.remoteDefaultModePending, "1");
    const updateSettings = vi.fn(async (_partial: Partial<Settings>) => true);
    const { dictation } = start({}, { current: false }, { usage: { defaultEnhancementMode: "formatted" }, updateSettings });
    await settle();
    expect(updateSettings).toHaveBeenCalledWith({
      formattedDictationTrigger: "right_control",
      recordingTrigger: "shortcut",
      hotkey: "CommandOrControl+Shift+Space",
    });
    expect(window.localStorage.getItem(storageKeys.remoteDefaultModePending)).toBeNull();
    dictation.stop();
  });

  it("starts no dictation while a hotkey control captures a new trigger", async () => {
    const capturing = { current: true };
    const { dictation } = start({}, capturing);
    await settle();
    nativeDouble.emit("recording-toggle-requested", null);
    await settle(100);
    expect(nativeDouble.calls("start_recording")).toHaveLength(0);

    capturing.current = false;
    nativeDouble.emit("recording-toggle-requested", null);
    await settle(100);
    expect(nativeDouble.calls("start_recording")).toHaveLength(1);
    dictation.stop();
  });

  it("cancels a running dictation when the frame goes, and no later press starts one", async () => {
    const { dictation, controller, client, history } = start();
    await settle();
    nativeDouble.emit("recording-toggle-requested", null);
    await settle();
    expect(controller.state).toBe("recording");

    dictation.stop();
    await settle();
    expect(nativeDouble.calls("cancel_recording")).toHaveLength(1);
    expect(controller.state).toBe("idle");
    controller.press("faithful");
    await settle(100);
    expect(nativeDouble.calls("start_recording")).toHaveLength(1);
    expect(client.upload).not.toHaveBeenCalled();
    expect(history.insertEntry).not.toHaveBeenCalled();
  });
});
