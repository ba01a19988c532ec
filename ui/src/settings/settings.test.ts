import { beforeEach, describe, expect, it, vi } from "vitest";

import { nativeDouble } from "../test/nativeDouble";
import { createSnapshotStore } from "../profiles/snapshotStore";
import { applyRemoteDefaultEnhancementMode, followRemoteDefaultEnhancementMode } from "./remoteDefault";
import { DEFAULT_SETTINGS, effectiveDictationLanguage, validateSettings } from "./schema";
import { SettingsHolder } from "./settingsHolder";

const SETTINGS_KEY = "zarn-voice.settings";
const PENDING_KEY = "zarn-voice.remote-default-mode-pending";

let onboardingFlag: unknown;
let autoStart: boolean | Error;

beforeEach(() => {
  onboardingFlag = null;
  autoStart = false;
  nativeDouble.handle("get_auto_start_enabled", () => {
    if (autoStart instanceof Error) throw autoStart;
    return autoStart;
  });
  nativeDouble.handle("set_auto_start_enabled", () => null);
  nativeDouble.handle("set_recording_trigger", () => null);
  nativeDouble.handle("set_action_trigger", () => null);
  nativeDouble.handle("plugin:store|load", () => 7);
  nativeDouble.handle("plugin:store|get", ({ key }) =>
    key === "permissions-onboarding-completed" ? [onboardingFlag, onboardingFlag !== null] : [null, false],
  );
});

async function loaded(platform: "windows" | "linux" | "darwin" = "linux") {
  const holder = new SettingsHolder({ platform });
  await holder.start();
  return holder;
}

const triggerCalls = () => nativeDouble.calls("set_recording_trigger").map((call) => call.args);

describe("settings load", () => {
  it.each([
    // [platform, stored text, onboarding flag, trigger, pending flag set]
    ["windows", null, null, "right_control", true],
    ["linux", null, null, "right_control", true],
    ["darwin", null, null, "fn", true],
    ["linux", null, true, "shortcut", false],
    ["linux", null, "yes", "right_control", true],
    ["linux", '{"recordingTrigger":"fn"}', null, "right_control", false],
    ["darwin", '{"recordingTrigger":"fn"}', null, "fn", false],
    ["linux", '{"recordingTrigger":"left_shift"}', null, "left_shift", false],
    ["linux", "{not json", true, "shortcut", false],
  ] as const)("on %s with %j stored and onboarding flag %j the trigger is %s", async (platform, stored, flag, trigger, pending) => {
    if (stored !== null) window.localStorage.setItem(SETTINGS_KEY, stored);
    onboardingFlag = flag;
    const holder = await loaded(platform);
    expect(holder.getState()).toMatchObject({ loading: false, error: null });
    expect(holder.getState().settings.recordingTrigger).toBe(trigger);
    expect(window.localStorage.getItem(PENDING_KEY)).toBe(pending ? "1" : null);
    expect(triggerCalls()).toEqual([{ recordingTrigger: trigger, shortcut: "CommandOrControl+Shift+Space" }]);
    expect(nativeDouble.calls("set_action_trigger").map((call) => call.args)).toEqual([
      { actionId: "recording_formatted", recordingTrigger: "shortcut", shortcut: "CommandOrControl+Shift+F" },
    ]);
  });

  it("never writes the stored settings while loading, and keeps a stored fn as it was", async () => {
    window.localStorage.setItem(SETTINGS_KEY, '{"recordingTrigger":"fn","extra":1}');
    await loaded("windows");
    expect(window.localStorage.getItem(SETTINGS_KEY)).toBe('{"recordingTrigger":"fn","extra":1}');
  });

  it("removes stored text that is not JSON and loads the defaults", async () => {
    window.localStorage.setItem(SETTINGS_KEY, "{not json");
    onboardingFlag = true;
    const holder = await loaded();
    expect(window.localStorage.getItem(SETTINGS_KEY)).toBeNull();
    expect(holder.getState().settings).toEqual({ ...DEFAULT_SETTINGS, recordingTrigger: "shortcut" });
  });

  it("takes autostart from the native side, never from storage, and false when that fails", async () => {
    window.localStorage.setItem(SETTINGS_KEY, '{"recordingTrigger":"shortcut","autoStart":false}');
    autoStart = true;
    expect((await loaded()).getState().settings.autoStart).toBe(true);
    autoStart = new Error("autostart entry unreadable");
    window.localStorage.setItem(SETTINGS_KEY, '{"recordingTrigger":"shortcut","autoStart":true}');
    expect((await loaded()).getState().settings.autoStart).toBe(false);
  });

  it.each([
    // [stored, what stays stored, trigger registered]
    ['{"recordingTrigger":"shortcut","language":"fr","hotkey":"Alt+K"}', { recordingTrigger: "shortcut", hotkey: "Alt+K" }, "shortcut"],
    ['{"recordingTrigger":7,"pasteAfterTranscription":false,"extra":1}', { pasteAfterTranscription: false, extra: 1 }, "right_control"],
    ['{"microphoneDeviceId":{},"hotkey":null,"uiLocale":"fr"}', {}, "right_control"],
  ] as const)("removes the stored fields of %s that fail their rule and loads the rest", async (stored, kept, trigger) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    window.localStorage.setItem(SETTINGS_KEY, stored);
    const holder = await loaded();
    expect(holder.getState()).toMatchObject({ loading: false, error: null });
    expect(holder.getState().settings).toEqual({ ...DEFAULT_SETTINGS, ...kept, recordingTrigger: trigger, extra: undefined });
    expect(JSON.parse(window.localStorage.getItem(SETTINGS_KEY)!)).toEqual(kept);
    expect(triggerCalls().map((call) => call.recordingTrigger)).toEqual([trigger]);
  });

  it("fails when the trigger cannot be registered, but not for the formatted one", async () => {
    window.localStorage.setItem(SETTINGS_KEY, '{"recordingTrigger":"shortcut"}');
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    nativeDouble.handle("set_action_trigger", () => {
      throw "shortcut already taken";
    });
    expect((await loaded()).getState().error).toBeNull();
    expect(warn).toHaveBeenCalledWith("Failed to register the formatted dictation hotkey", "shortcut already taken");

    nativeDouble.handle("set_recording_trigger", () => {
      throw "Failed to register shortcut";
    });
    expect((await loaded()).getState().error).toBe("Failed to register shortcut");
  });
});

describe("settings save", () => {
  beforeEach(() => {
    window.localStorage.setItem(SETTINGS_KEY, '{"recordingTrigger":"shortcut"}');
  });

  it("registers, sets autostart and then writes the validated object", async () => {
    const holder = await loaded();
    expect(await holder.updateSettings({ autoStart: true, hotkey: "Alt+D" })).toBe(true);
    expect(nativeDouble.calls("set_auto_start_enabled").map((call) => call.args)).toEqual([{ enabled: true }]);
    expect(triggerCalls().at(-1)).toEqual({ recordingTrigger: "shortcut", shortcut: "Alt+D" });
    expect(JSON.parse(window.localStorage.getItem(SETTINGS_KEY) ?? "")).toEqual({
      ...DEFAULT_SETTINGS,
      recordingTrigger: "shortcut",
      autoStart: true,
      hotkey: "Alt+D",
    });
  });

  it("rolls back a failed save and lets the latest revision decide the error", async () => {
    const holder = await loaded();
    let failNext = true;
    nativeDouble.handle("set_auto_start_enabled", () => {
      if (failNext) {
        failNext = false;
        throw "autostart entry is read-only";
      }
      return null;
    });

    const first = holder.updateSettings({ autoStart: true });
    const second = holder.updateSettings({ pasteAfterTranscription: false });
    // Both show at once.
    expect(holder.getState().settings).toMatchObject({ autoStart: true, pasteAfterTranscription: false });

    expect(await first).toBe(false);
    // The first failed while the second was still to come: its error is not shown.
    expect(holder.getState().error).toBeNull();
    expect(holder.getState().settings).toMatchObject({ autoStart: false, pasteAfterTranscription: false });
    expect(await second).toBe(true);
    expect(holder.getState()).toMatchObject({
      error: null,
      settings: { ...DEFAULT_SETTINGS, recordingTrigger: "shortcut", pasteAfterTranscription: false },
    });
    expect(JSON.parse(window.localStorage.getItem(SETTINGS_KEY) ?? "").autoStart).toBe(false);
  });

  it("fails a save whose new formatted trigger the native side refuses, and keeps the previous one", async () => {
    const holder = await loaded();
    const stored = window.localStorage.getItem(SETTINGS_KEY);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    nativeDouble.handle("set_action_trigger", () => {
      throw "That shortcut is already used by the recording hotkey.";
    });

    expect(await holder.updateSettings({ formattedDictationTrigger: "fn" })).toBe(false);
    expect(holder.getState()).toMatchObject({
      error: "That shortcut is already used by the recording hotkey.",
      settings: { formattedDictationTrigger: "shortcut", formattedDictationHotkey: "CommandOrControl+Shift+F" },
    });
    expect(window.localStorage.getItem(SETTINGS_KEY)).toBe(stored);

    // A save that leaves the formatted trigger alone (here a faithful trigger for which the
    // native side dropped the conflicting formatted one) still succeeds with a warning.
    expect(await holder.updateSettings({ hotkey: "CommandOrControl+Shift+F" })).toBe(true);
    expect(holder.getState().settings.hotkey).toBe("CommandOrControl+Shift+F");
    expect(warn).toHaveBeenCalledWith(
      "Failed to register the formatted dictation hotkey",
      "That shortcut is already used by the recording hotkey.",
    );
  });

  it("shows the failure of the latest save and keeps the last good object stored", async () => {
    const holder = await loaded();
    await holder.updateSettings({ hotkey: "Alt+D" });
    const stored = window.localStorage.getItem(SETTINGS_KEY);
    expect(await holder.updateSettings({ language: "klingon" as never })).toBe(false);
    expect(holder.getState().error).toMatch(/language/);
    expect(holder.getState().settings.language).toBe("auto");
    expect(window.localStorage.getItem(SETTINGS_KEY)).toBe(stored);
  });

  it("applies updates made during the load over the loaded object, then saves them in order", async () => {
    const holder = new SettingsHolder({ platform: "linux" });
    const saved = holder.updateSettings({ uiLocale: "en" });
    expect(holder.getState()).toMatchObject({ loading: true, settings: { uiLocale: "en" } });
    expect(await saved).toBe(true);
    expect(holder.getState().settings).toMatchObject({ recordingTrigger: "shortcut", uiLocale: "en" });
    // The load's registration came first.
    expect(triggerCalls()).toHaveLength(2);
  });
});

describe("remote default enhancement mode", () => {
  it.each([
    [
      "formatted",
      { formattedDictationTrigger: "right_control", recordingTrigger: "shortcut", hotkey: "CommandOrControl+Shift+Space" },
    ],
    [
      "faithful",
      {
        recordingTrigger: "right_control",
        hotkey: "CommandOrControl+Shift+Space",
        formattedDictationTrigger: "shortcut",
        formattedDictationHotkey: "CommandOrControl+Shift+F",
      },
    ],
  ])("a first run with the account default %s saves %j", async (mode, update) => {
    window.localStorage.setItem(PENDING_KEY, "1");
    const updateSettings = vi.fn(async () => true);
    await applyRemoteDefaultEnhancementMode(mode, updateSettings, "windows");
    expect(updateSettings).toHaveBeenCalledWith(update);
    expect(window.localStorage.getItem(PENDING_KEY)).toBeNull();
  });

  it("does nothing without the pending flag, and only clears it once settings exist", async () => {
    const updateSettings = vi.fn(async () => true);
    await applyRemoteDefaultEnhancementMode("formatted", updateSettings);
    window.localStorage.setItem(PENDING_KEY, "1");
    window.localStorage.setItem(SETTINGS_KEY, "{}");
    await applyRemoteDefaultEnhancementMode("formatted", updateSettings);
    expect(updateSettings).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(PENDING_KEY)).toBeNull();
  });

  it("keeps the pending flag when the save fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    window.localStorage.setItem(PENDING_KEY, "1");
    await applyRemoteDefaultEnhancementMode("formatted", async () => false);
    expect(window.localStorage.getItem(PENDING_KEY)).toBe("1");
  });

  it("keeps the pending flag and logs when the save throws", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    window.localStorage.setItem(PENDING_KEY, "1");
    await applyRemoteDefaultEnhancementMode("formatted", async () => Promise.reject(new Error("bridge gone")));
    expect(window.localStorage.getItem(PENDING_KEY)).toBe("1");
    expect(warn).toHaveBeenCalledWith("Failed to apply the remote default enhancement mode", expect.any(Error));
  });
});

describe("following the account's default enhancement mode", () => {
  const usageStore = () => createSnapshotStore<{ record: { defaultEnhancementMode?: unknown } | null }>({ record: null });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it.each([
    ["faithful", { recordingTrigger: "right_control", formattedDictationTrigger: "shortcut" }],
    ["none", { recordingTrigger: "right_control", formattedDictationTrigger: "shortcut" }],
    ["formatted", { recordingTrigger: "shortcut", formattedDictationTrigger: "right_control" }],
  ])(
    "a first run that finished onboarding before sign-in: the answer %s puts the modifier key back",
    async (mode, triggers) => {
      // The wizard's holder marked the first run; the shell's holder, loaded after onboarding,
      // shows the shortcut until the account's answer arrives.
      window.localStorage.setItem(PENDING_KEY, "1");
      onboardingFlag = true;
      const holder = await loaded("linux");
      expect(holder.getState().settings.recordingTrigger).toBe("shortcut");
      const voiceUsage = usageStore();
      const stop = followRemoteDefaultEnhancementMode({
        voiceUsage,
        isSignedIn: () => true,
        updateSettings: holder.updateSettings,
      });
      await settle();
      expect(triggerCalls()).toHaveLength(1);

      voiceUsage.update({ record: { defaultEnhancementMode: mode } });
      await vi.waitFor(() => expect(window.localStorage.getItem(PENDING_KEY)).toBeNull());
      expect(holder.getState().settings).toMatchObject({ ...triggers, hotkey: "CommandOrControl+Shift+Space" });
      expect(triggerCalls().at(-1)).toEqual({
        recordingTrigger: triggers.recordingTrigger,
        shortcut: "CommandOrControl+Shift+Space",
      });
      expect(JSON.parse(window.localStorage.getItem(SETTINGS_KEY) ?? "{}")).toMatchObject(triggers);
      stop();
    },
  );

  it("offers nothing while signed out or without a mode, and saves once for answers that arrive during a save", async () => {
    window.localStorage.setItem(PENDING_KEY, "1");
    let signedIn = false;
    let finishSave: (saved: boolean) => void = () => undefined;
    const updateSettings = vi.fn(() => new Promise<boolean>((resolve) => (finishSave = resolve)));
    const voiceUsage = usageStore();
    voiceUsage.update({ record: { defaultEnhancementMode: "formatted" } });
    const stop = followRemoteDefaultEnhancementMode({ voiceUsage, isSignedIn: () => signedIn, updateSettings });
    voiceUsage.update({ record: { defaultEnhancementMode: "formatted" } });
    expect(updateSettings).not.toHaveBeenCalled();

    signedIn = true;
    voiceUsage.update({ record: {} });
    expect(updateSettings).not.toHaveBeenCalled();
    voiceUsage.update({ record: { defaultEnhancementMode: "formatted" } });
    voiceUsage.update({ record: { defaultEnhancementMode: "formatted" } });
    expect(updateSettings).toHaveBeenCalledTimes(1);

    // A failed save leaves the flag, and the next answer tries again.
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    finishSave(false);
    await settle();
    expect(window.localStorage.getItem(PENDING_KEY)).toBe("1");
    voiceUsage.update({ record: { defaultEnhancementMode: "formatted" } });
    expect(updateSettings).toHaveBeenCalledTimes(2);
    stop();
    finishSave(true);
    await settle();
    expect(window.localStorage.getItem(PENDING_KEY)).toBeNull();
    voiceUsage.update({ record: { defaultEnhancementMode: "formatted" } });
    expect(updateSettings).toHaveBeenCalledTimes(2);
  });
});

describe("dictation language rule", () => {
  it.each([
    ["zh", false, "auto"],
    ["en", true, "auto"],
    ["auto", false, "auto"],
    ["taigi", false, "auto"],
    ["taigi", true, "taigi"],
  ] as const)("%s with Taiwanese %s dictates as %s", (language, taigi, effective) => {
    expect(effectiveDictationLanguage(language, taigi)).toBe(effective);
  });
});

describe("settings validation", () => {
  it("fills every missing field with its default and drops fields it does not know", () => {
    expect(DEFAULT_SETTINGS).toEqual({
      recordingTrigger: "fn",
      hotkey: "CommandOrControl+Shift+Space",
      language: "auto",
      enhancementMode: "faithful",
      formattedDictationTrigger: "shortcut",
      formattedDictationHotkey: "CommandOrControl+Shift+F",
      uiLocale: "auto",
      autoStart: false,
      soundFeedback: true,
      pasteAfterTranscription: true,
      microphoneDeviceId: null,
      microphoneDeviceLabel: null,
    });
    const kept = validateSettings({ hotkey: "Alt+D", microphoneDeviceId: "mic-2", theme: "dark", autoStart: true });
    expect(kept).toEqual({ ...DEFAULT_SETTINGS, hotkey: "Alt+D", microphoneDeviceId: "mic-2", autoStart: true });
    expect(Object.keys(kept)).toEqual(Object.keys(DEFAULT_SETTINGS));
    expect(validateSettings({ microphoneDeviceLabel: null }).microphoneDeviceLabel).toBeNull();
  });

  it.each([
    [{ recordingTrigger: "caps_lock" }, 'Invalid settings: recordingTrigger: expected one of "shortcut"|'],
    [{ language: "fr" }, 'Invalid settings: language: expected one of "zh"|"en"|"auto"|"taigi", received "fr"'],
    [{ uiLocale: "de" }, 'Invalid settings: uiLocale: expected one of "auto"|"en"|"zh-TW", received "de"'],
    [{ hotkey: 5 }, "Invalid settings: hotkey: expected string, received number"],
    [{ autoStart: "yes" }, 'Invalid settings: autoStart: expected boolean, received "yes"'],
    [{ soundFeedback: null }, "Invalid settings: soundFeedback: expected boolean, received null"],
    [{ microphoneDeviceId: ["mic"] }, "Invalid settings: microphoneDeviceId: expected string or null, received array"],
    [null, "Invalid settings: settings: expected object, received null"],
    ["{}", 'Invalid settings: settings: expected object, received "{}"'],
  ])("refuses %j", (candidate, message) => {
    expect(() => validateSettings(candidate)).toThrow(message);
  });
});
