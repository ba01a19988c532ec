import { describe, expect, it, vi } from "vitest";

import type { Settings } from "../settings/schema";
import {
  FAITHFUL_FIELDS,
  FORMATTED_FIELDS,
  HotkeyCapture,
  type HotkeyCaptureOptions,
} from "./hotkeyCapture";
import { bindingsConflict, type TriggerBinding } from "./triggerConflict";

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
    ensureModifierListener: vi.fn(() => Promise.resolve(null)),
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
    // [what arrives, in order ("hook:" a keyboard-hook report, "^" a release), the shortcut saved]
    [
      "the hook's releases overtake the page's key press",
      ["ControlLeft", "ShiftLeft", "hook:^KeyF", "hook:^ShiftLeft", "hook:^ControlLeft", "KeyF"],
      "Left Control+Left Shift+F",
    ],
    ["a modifier only the hook saw", ["hook:ControlRight", "AltLeft", "KeyK"], "Right Control+Left Option+K"],
  ])("%s: the shortcut is the keys held together", async (_name, steps, shortcut) => {
    const t = setup({ windows: false });
    t.capture.startCapture();
    for (const step of steps) {
      const fromHook = step.startsWith("hook:");
      const key = fromHook ? step.slice(5) : step;
      const release = key.startsWith("^");
      const code = release ? key.slice(1) : key;
      if (fromHook) t.capture.handleModifierReport({ code, active: !release });
      else if (release) t.up(code);
      else t.down(code);
    }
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

  it("the keyboard hook's reports count as presses, and a press seen from both sides counts once", async () => {
    const t = setup();
    t.capture.startCapture();
    t.capture.handleModifierReport({ code: "ControlLeft", active: true });
    t.capture.handleModifierReport({ code: "ControlLeft", active: false });
    expect(t.capture.getState()).toMatchObject({ capturing: false, value: "Left Control" });
    t.capture.startCapture();
    t.down("ControlRight");
    t.capture.handleModifierReport({ code: "ControlRight", active: true });
    // The page saw the press, so the page's release decides.
    t.capture.handleModifierReport({ code: "ControlRight", active: false });
    expect(t.capture.getState().capturing).toBe(true);
    t.up("ControlRight");
    expect(t.capture.getState()).toMatchObject({ capturing: false, value: "Right Control" });
    // The hook's report after the capture ended changes nothing.
    t.capture.handleModifierReport({ code: "Tab", active: true });
    await t.settle();
    expect(t.saves).toEqual([{ recordingTrigger: "left_control" }, { recordingTrigger: "right_control" }]);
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

describe("formatted control against the faithful trigger", () => {
  function formatted(faithful: TriggerBinding) {
    return setup({
      fields: FORMATTED_FIELDS,
      initial: { kind: "shortcut", shortcut: "CommandOrControl+Shift+F" },
      reservedBinding: () => faithful,
    });
  }

  it("refuses a candidate shortcut that the faithful trigger answers, and keeps capturing", () => {
    const t = formatted({ kind: "shortcut", shortcut: "Left Control+K" });
    t.capture.startCapture();
    t.down("ControlLeft");
    t.down("KeyK");
    expect(t.capture.getState()).toMatchObject({ capturing: true, error: "enhancementModeHotkeyConflict" });
    expect(t.saves).toEqual([]);
  });

  it("a released single modifier equal to the faithful one ends the capture without a change", async () => {
    const t = formatted({ kind: "right_control", shortcut: "" });
    t.capture.startCapture();
    t.down("ControlRight");
    t.up("ControlRight");
    await t.settle();
    expect(t.capture.getState()).toMatchObject({
      capturing: false,
      value: "CommandOrControl+Shift+F",
      error: "enhancementModeHotkeyConflict",
      pending: null,
    });
    expect(t.saves).toEqual([]);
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
  const b = (kind: string, shortcut = ""): TriggerBinding => ({ kind, shortcut });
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
