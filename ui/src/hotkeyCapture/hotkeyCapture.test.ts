import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { Settings } from "../settings/schema";
import {
  FAITHFUL_FIELDS,
  FORMATTED_FIELDS,
  HOOK_SETTLE_MS,
  HotkeyCapture,
  type HotkeyCaptureOptions,
} from "./hotkeyCapture";
import { bindingsConflict, type TriggerBinding } from "./triggerConflict";

const b = (kind: string, shortcut = ""): TriggerBinding => ({ kind, shortcut });

function keyEvent(code: string, repeat = false) {
  return { code, repeat, preventDefault: vi.fn(), stopPropagation: vi.fn() };
}

function setup(options: Partial<HotkeyCaptureOptions> = {}) {
  const saves: Partial<Settings>[] = [];
  // What reached the native side, in order: "suspend", "resume" and "save".
  const native: string[] = [];
  let answer: boolean | Error = true;
  const capture = new HotkeyCapture({
    fields: FAITHFUL_FIELDS,
    windows: true,
    initial: { kind: "right_control", shortcut: "CommandOrControl+Shift+Space" },
    // No keyboard hook unless a test gives one: the page alone drives the capture.
    ensureModifierListener: vi.fn(() => Promise.reject(new Error("no keyboard hook"))),
    suspendTriggers: async (suspended) => {
      native.push(suspended ? "suspend" : "resume");
      return null;
    },
    updateSettings: async (partial) => {
      native.push("save");
      saves.push(partial);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    ...options,
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    capture,
    saves,
    native,
    settle,
    answer: (value: boolean | Error) => {
      answer = value;
    },
    down: (code: string) => capture.handleKeyDown(keyEvent(code)),
    up: (code: string) => capture.handleKeyUp({ code }),
  };
}

// Plays key events at a capture: "KeyF" a press in the page, "^KeyF" its release there; "hook:"
// before either, the keyboard hook's report of it; a hook's release ending in "*" says that an
// ordinary key went down while modifiers were held.
function play(t: ReturnType<typeof setup>, steps: readonly string[]) {
  for (const step of steps) {
    const fromHook = step.startsWith("hook:");
    const key = fromHook ? step.slice(5) : step;
    const release = key.startsWith("^");
    const withKey = key.endsWith("*");
    const code = key.slice(release ? 1 : 0, withKey ? -1 : undefined);
    if (fromHook) t.capture.handleModifierReport(release ? { code, active: false, withKey } : { code, active: true });
    else if (release) t.up(code);
    else t.down(code);
  }
}

describe("hotkey capture", () => {
  it.each([
    // [what the user does, what reaches the native side]
    ["presses Ctrl+Shift+F", ["ControlLeft", "ShiftLeft", "KeyF"], ["suspend", "resume", "save"]],
    ["taps Right Control", ["ControlRight", "^ControlRight"], ["suspend", "resume", "save"]],
    ["presses Escape", ["Escape"], ["suspend", "resume", "save"]],
    ["presses an unsupported key, then lets go of nothing", ["ControlLeft", "NumpadAdd"], ["suspend"]],
  ])("suspends the triggers while the user %s, and takes them back before any save", async (_name, keys, native) => {
    const t = setup();
    t.capture.startCapture();
    for (const key of keys) {
      if (key.startsWith("^")) t.up(key.slice(1));
      else t.down(key);
    }
    await t.settle();
    expect(t.native).toEqual(native);
  });

  it.each([
    // [what arrives, in order (see play), the shortcut saved]
    [
      "the hook's releases overtake the page's key press",
      ["ControlLeft", "ShiftLeft", "hook:^KeyF", "hook:^ShiftLeft", "hook:^ControlLeft", "KeyF"],
      "Left Control+Left Shift+F",
    ],
    ["a modifier only the hook saw", ["hook:ControlRight", "AltLeft", "KeyK"], "Right Control+Left Option+K"],
  ])("%s: the shortcut is the keys held together", async (_name, steps, shortcut) => {
    const t = setup({ windows: false });
    t.capture.startCapture();
    play(t, steps);
    await t.settle();
    expect(t.saves).toEqual([{ hotkey: shortcut, recordingTrigger: "shortcut" }]);
  });

  it("takes the triggers back when a capture is cancelled from outside or cleared, and only once", async () => {
    const t = setup();
    t.capture.cancelCapture();
    t.capture.startCapture();
    t.capture.startCapture();
    t.capture.cancelCapture();
    t.capture.cancelCapture();
    t.capture.startCapture();
    await t.capture.clear();
    expect(t.native).toEqual(["suspend", "resume", "suspend", "resume", "save"]);
  });

  it("keeps capturing when the triggers cannot be suspended", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const t = setup({ suspendTriggers: () => Promise.reject(new Error("no bridge")) });
    t.capture.startCapture();
    await t.settle();
    expect(t.capture.getState().capturing).toBe(true);
    expect(warn).toHaveBeenCalledWith("Failed to switch the recording triggers for the capture", expect.any(Error));
  });

  it("pressing and releasing one modifier selects it and saves its kind", async () => {
    const t = setup({ initial: { kind: "shortcut", shortcut: "CommandOrControl+Shift+Space" } });
    t.capture.startCapture();
    t.down("ControlRight");
    expect(t.capture.getState()).toMatchObject({ capturing: true, preview: "Right Control", pending: "right_control" });
    t.up("ControlRight");
    expect(t.capture.getState()).toMatchObject({ capturing: false, value: "Right Control" });
    await t.settle();
    expect(t.saves).toEqual([{ recordingTrigger: "right_control" }]);
    expect(t.capture.getState()).toMatchObject({ pending: null, error: null });
  });

  it("modifiers held with a key make a side-specific shortcut in table order, shown with Windows names", async () => {
    const t = setup();
    t.capture.startCapture();
    t.down("ShiftLeft");
    t.down("MetaLeft");
    expect(t.capture.getState()).toMatchObject({ preview: "Left Win + Left Shift", pending: null });
    t.down("KeyK");
    expect(t.capture.getState()).toMatchObject({
      capturing: false,
      value: "Left Command+Left Shift+K",
      preview: "Left Win + Left Shift + K",
    });
    await t.settle();
    expect(t.saves).toEqual([{ hotkey: "Left Command+Left Shift+K", recordingTrigger: "shortcut" }]);
  });

  it("a chord of modifiers released one by one selects the last one released", async () => {
    const t = setup();
    t.capture.startCapture();
    t.down("ControlLeft");
    t.down("AltRight");
    t.up("ControlLeft");
    expect(t.capture.getState()).toMatchObject({ capturing: true, preview: "Right Alt" });
    t.up("AltRight");
    await t.settle();
    expect(t.saves).toEqual([{ recordingTrigger: "right_option" }]);
  });

  it("takes the hook's release once the page lost the focus, as the page will not see it", async () => {
    const t = setup();
    t.capture.startCapture();
    t.down("ShiftRight");
    t.capture.pageLostFocus();
    t.capture.handleModifierReport({ code: "ShiftRight", active: false });
    expect(t.capture.getState()).toMatchObject({ capturing: false, value: "Right Shift" });
  });

  it.each([
    ["KeyK", "modifierKeyRequired"],
    ["PageUp", "unsupportedShortcutKey"],
    ["NumpadEnter", "unsupportedShortcutKey"],
  ])("%s shows %s and the capture goes on", (code, error) => {
    const t = setup();
    t.capture.startCapture();
    const event = keyEvent(code);
    t.capture.handleKeyDown(event);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(event.stopPropagation).toHaveBeenCalled();
    expect(t.capture.getState()).toMatchObject({ capturing: true, error });
    // A modifier press clears the error.
    t.down("ShiftRight");
    expect(t.capture.getState().error).toBeNull();
  });

  it("Escape ends the capture with the previous value and saves a modifier trigger unchanged", async () => {
    const t = setup();
    t.capture.startCapture();
    t.down("KeyK");
    t.down("ShiftLeft");
    t.down("Escape");
    expect(t.capture.getState()).toMatchObject({ capturing: false, value: "Right Control", error: null, preview: null });
    // The Shift release after Escape selects nothing.
    t.up("ShiftLeft");
    await t.settle();
    expect(t.saves).toEqual([{ recordingTrigger: "right_control" }]);

    const shortcut = setup({ initial: { kind: "shortcut", shortcut: "Alt+D" } });
    shortcut.capture.startCapture();
    shortcut.down("Escape");
    await shortcut.settle();
    expect(shortcut.capture.getState().value).toBe("Alt+D");
    expect(shortcut.saves).toEqual([]);
  });

  it("ignores automatic repeats and keys outside a capture", () => {
    const t = setup();
    const idle = keyEvent("ControlRight");
    t.capture.handleKeyDown(idle);
    expect(idle.preventDefault).not.toHaveBeenCalled();
    t.capture.startCapture();
    const repeat = keyEvent("KeyK", true);
    t.capture.handleKeyDown(repeat);
    expect(repeat.preventDefault).not.toHaveBeenCalled();
    expect(t.capture.getState()).toMatchObject({ capturing: true, error: null });
  });

  it.each([
    ["answers false", false],
    ["throws", new Error("bridge gone")],
  ])("a save that %s restores the previous value with the registration error", async (_, answer) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const t = setup();
    t.answer(answer);
    t.capture.startCapture();
    t.down("Fn");
    t.up("Fn");
    expect(t.capture.getState().value).toBe("Fn");
    await t.settle();
    expect(t.capture.getState()).toMatchObject({
      value: "Right Control",
      error: "shortcutRegistrationFailed",
      pending: null,
    });
    expect(t.saves).toHaveLength(1);
    if (answer instanceof Error) expect(warn).toHaveBeenCalledWith("Failed to save recording trigger", answer);
  });

  it("clearing saves kind none; a failed clear keeps the value", async () => {
    const t = setup();
    expect(t.capture.canClear()).toBe(true);
    await t.capture.clear();
    expect(t.saves).toEqual([{ recordingTrigger: "none" }]);
    expect(t.capture.getState()).toMatchObject({ value: "", error: null });
    t.capture.setCurrent({ kind: "none", shortcut: "CommandOrControl+Shift+Space" });
    expect(t.capture.canClear()).toBe(false);

    const failing = setup();
    failing.answer(false);
    await failing.capture.clear();
    expect(failing.capture.getState()).toMatchObject({ value: "Right Control", error: "shortcutRegistrationFailed" });
  });

  it("follows the settings while idle, not while capturing; a cancel from outside keeps the value", () => {
    const t = setup();
    t.capture.setCurrent({ kind: "left_shift", shortcut: "" });
    expect(t.capture.getState().value).toBe("Left Shift");
    t.capture.startCapture();
    t.down("ControlLeft");
    t.capture.setCurrent({ kind: "shortcut", shortcut: "Alt+D" });
    expect(t.capture.getState().value).toBe("Left Shift");
    t.capture.cancelCapture();
    expect(t.capture.getState()).toMatchObject({ capturing: false, value: "Left Shift", preview: null });
    // Nothing is held any more: a later capture starts clean.
    t.capture.startCapture();
    t.down("KeyK");
    expect(t.capture.getState().error).toBe("modifierKeyRequired");
  });
});

describe("the page and the keyboard hook together", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // Each source is in order on its own, but either may run a whole chord ahead of the other.
  it.each([
    // [what happens, what arrives (see play), what is saved, the error shown]
    ["Right Control alone, the hook ahead", ["hook:ControlRight", "hook:^ControlRight", "ControlRight", "^ControlRight"], [{ recordingTrigger: "right_control" }], null],
    ["Right Control alone, the hook behind", ["ControlRight", "^ControlRight", "hook:ControlRight", "hook:^ControlRight"], [{ recordingTrigger: "right_control" }], null],
    ["Right Control alone, both at once", ["ControlRight", "hook:ControlRight", "hook:^ControlRight", "^ControlRight"], [{ recordingTrigger: "right_control" }], null],
    // The window manager took Win+D: the page saw the Win key alone.
    ["Win+D taken by another program, the hook ahead", ["hook:MetaLeft", "hook:^MetaLeft*", "MetaLeft", "^MetaLeft"], [], "shortcutRegistrationFailed"],
    ["Win+D taken by another program, the hook behind", ["MetaLeft", "^MetaLeft", "hook:MetaLeft", "hook:^MetaLeft*"], [], "shortcutRegistrationFailed"],
    ["Win+D taken by another program, interleaved", ["MetaLeft", "hook:MetaLeft", "hook:^MetaLeft*", "^MetaLeft"], [], "shortcutRegistrationFailed"],
    ["Ctrl+PageUp, the hook ahead", ["hook:ControlLeft", "hook:^ControlLeft*", "ControlLeft", "PageUp", "^ControlLeft"], [], "unsupportedShortcutKey"],
    ["Ctrl+PageUp, the hook behind", ["ControlLeft", "PageUp", "^ControlLeft", "hook:ControlLeft", "hook:^ControlLeft*"], [], "unsupportedShortcutKey"],
    [
      "Ctrl+Alt+K, the hook ahead",
      ["hook:ControlLeft", "hook:AltLeft", "hook:^AltLeft*", "hook:^ControlLeft*", "ControlLeft", "AltLeft", "KeyK"],
      [{ hotkey: "Left Control+Left Option+K", recordingTrigger: "shortcut" }],
      null,
    ],
  ] as const)("%s", async (_name, steps, saved, error) => {
    const t = setup({ ensureModifierListener: () => Promise.resolve(null) });
    t.capture.startCapture();
    await vi.advanceTimersByTimeAsync(0);
    play(t, steps);
    await vi.advanceTimersByTimeAsync(HOOK_SETTLE_MS);
    expect(t.saves).toEqual(saved);
    expect(t.capture.getState()).toMatchObject({ capturing: saved.length === 0, error });
  });

  it("waits for the hook's account of a page release, and takes the page's once the hook stays silent", async () => {
    const t = setup({ ensureModifierListener: () => Promise.resolve(null) });
    t.capture.startCapture();
    await vi.advanceTimersByTimeAsync(0);
    // Synthetic keys never reach the hook.
    play(t, ["ShiftRight", "^ShiftRight"]);
    await vi.advanceTimersByTimeAsync(HOOK_SETTLE_MS - 1);
    expect(t.capture.getState()).toMatchObject({ capturing: true, pending: null });
    await vi.advanceTimersByTimeAsync(1);
    expect(t.saves).toEqual([{ recordingTrigger: "right_shift" }]);
    // Escape during such a wait ends it with the capture.
    t.capture.startCapture();
    play(t, ["ShiftLeft", "^ShiftLeft", "Escape"]);
    await vi.advanceTimersByTimeAsync(HOOK_SETTLE_MS);
    expect(t.saves).toEqual([{ recordingTrigger: "right_shift" }, { recordingTrigger: "right_control" }]);
  });
});

describe("each control against the other's trigger", () => {
  function formatted(faithful: TriggerBinding) {
    return setup({
      fields: FORMATTED_FIELDS,
      initial: { kind: "shortcut", shortcut: "CommandOrControl+Shift+F" },
      reserved: { binding: () => faithful, conflictError: "enhancementModeHotkeyConflict" },
    });
  }

  it.each([
    // [control, the other control's trigger, keys pressed ("^" a release), error shown]
    ["formatted", b("shortcut", "Left Control+K"), ["ControlLeft", "KeyK", "^ControlLeft"], "enhancementModeHotkeyConflict"],
    ["formatted", b("right_control"), ["ControlRight", "^ControlRight"], "enhancementModeHotkeyConflict"],
    // The keys of a refused shortcut, let go one by one, are not a modifier pressed alone.
    [
      "formatted",
      b("shortcut", "Left Control+Left Shift+F"),
      ["ControlLeft", "ShiftLeft", "KeyF", "^KeyF", "^ShiftLeft", "^ControlLeft"],
      "enhancementModeHotkeyConflict",
    ],
    [
      "faithful",
      b("shortcut", "CommandOrControl+Shift+F"),
      ["ControlLeft", "ShiftLeft", "KeyF", "^ShiftLeft", "^ControlLeft"],
      "recordingHotkeyConflict",
    ],
    ["faithful", b("left_shift"), ["ShiftLeft", "^ShiftLeft"], "recordingHotkeyConflict"],
  ] as const)("the %s control refuses what %j answers, says so and keeps capturing", async (control, other, keys, error) => {
    const t = setup({
      ...(control === "formatted"
        ? { fields: FORMATTED_FIELDS, initial: b("shortcut", "CommandOrControl+Shift+F") }
        : { fields: FAITHFUL_FIELDS, initial: b("right_control") }),
      reserved: { binding: () => other, conflictError: error },
    });
    t.capture.startCapture();
    for (const key of keys) {
      if (key.startsWith("^")) t.up(key.slice(1));
      else t.down(key);
    }
    await t.settle();
    expect(t.saves).toEqual([]);
    expect(t.capture.getState()).toMatchObject({ capturing: true, error, pending: null });
    // The user sees why, and can press another combination.
    t.down("AltRight");
    t.up("AltRight");
    await t.settle();
    expect(t.saves).toEqual([{ [control === "formatted" ? "formattedDictationTrigger" : "recordingTrigger"]: "right_option" }]);
  });

  it("takes a side-specific shortcut beside a generic faithful one", async () => {
    const t = formatted({ kind: "shortcut", shortcut: "CommandOrControl+Shift+Space" });
    t.capture.startCapture();
    // The generic shortcut answers the Control key: with it these keys would set off both.
    t.down("ControlLeft");
    t.down("ShiftLeft");
    t.down("Space");
    expect(t.capture.getState()).toMatchObject({ capturing: true, error: "enhancementModeHotkeyConflict" });
    t.up("ControlLeft");
    t.down("MetaLeft");
    t.down("Space");
    await t.settle();
    // Already a shortcut: only the text changes.
    expect(t.saves).toEqual([{ formattedDictationHotkey: "Left Command+Left Shift+Space" }]);
  });
});

describe("trigger conflicts", () => {
  it.each([
    [b("right_control"), b("shortcut", "CmdOrCtrl+Shift+F"), false],
    [b("left_control"), b("shortcut", "Left Ctrl+K"), true],
    [b("left_control"), b("shortcut", "Ctrl+K"), true],
    [b("shortcut", "Left Ctrl+K"), b("shortcut", "Right Ctrl+K"), false],
    [b("shortcut", "Left Ctrl+Right Ctrl+K"), b("shortcut", "Ctrl+K"), true],
    [b("shortcut", "Left Ctrl+Right Ctrl+K"), b("shortcut", "Left Ctrl+K"), false],
    [b("shortcut", "Ctrl+Shift+K"), b("shortcut", "Ctrl+K"), false],
    // The global-shortcut service reads CmdOrCtrl as the Control key; the hook, as the command keys.
    [b("shortcut", "CommandOrControl+Shift+F"), b("shortcut", "Left Control+Left Shift+F"), true],
    [b("shortcut", "CommandOrControl+Shift+Space"), b("shortcut", "Left Command+Left Shift+Space"), false],
    [b("left_control"), b("shortcut", "CmdOrCtrl+K"), true],
    [b("shortcut", "CmdOrCtrl+Left Shift+F"), b("shortcut", "Left Control+Left Shift+F"), false],
    // Keys compare as texts here.
    [b("shortcut", "Ctrl+k"), b("shortcut", "Ctrl+K"), false],
    [b("shortcut", "Ctrl+Up Arrow"), b("shortcut", "Ctrl+ArrowUp"), false],
    [b("fn"), b("shortcut", "Fn+K"), true],
    [b("fn"), b("shortcut", "Left Ctrl+K"), false],
    // Unreadable bindings conflict only with their exact twin.
    [b("shortcut", "Hyper+K"), b("shortcut", "Hyper+K"), true],
    [b("shortcut", "K"), b("shortcut", "Ctrl+K"), false],
    [b("none"), b("none"), true],
    [b("none"), b("right_control"), false],
  ])("%j against %j: %s", (a, other, expected) => {
    expect(bindingsConflict(a, other)).toBe(expected);
    expect(bindingsConflict(other, a)).toBe(expected);
  });
});
