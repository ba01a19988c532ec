import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import type { RecordingTrigger } from "../settings/schema";
import { nativeDouble } from "../test/nativeDouble";
import { renderPage, settle } from "../test/renderPage";
import { WizardHotkeyControl, wizardTriggerName } from "./wizardHotkeys";

function renderControl() {
  // No keyboard hook here: the page's own key events decide at once.
  nativeDouble.handle("ensure_hotkey_modifier_listener", () => {
    throw "no keyboard hook";
  });
  const updateSettings = vi.fn(async () => true);
  const onCaptureStateChange = vi.fn();
  const view = renderPage(
    <WizardHotkeyControl
      recordingTrigger="shortcut"
      hotkey="CommandOrControl+Shift+Space"
      formattedDictationTrigger="shortcut"
      formattedDictationHotkey="CommandOrControl+Shift+F"
      updateSettings={updateSettings}
      label="Recording shortcut"
      onCaptureStateChange={onCaptureStateChange}
    />,
  );
  const press = (code: string) => {
    fireEvent.keyDown(window, { code });
    fireEvent.keyUp(window, { code });
  };
  return { view, updateSettings, onCaptureStateChange, press };
}

describe("the wizard's hotkey control", () => {
  it("reports each capture's state and saves the captured trigger", async () => {
    const { updateSettings, onCaptureStateChange, press } = renderControl();
    await settle();
    expect(onCaptureStateChange).toHaveBeenLastCalledWith({ capturing: false, error: null });

    fireEvent.click(screen.getByRole("button", { name: "Recording shortcut" }));
    expect(onCaptureStateChange).toHaveBeenLastCalledWith({ capturing: true, error: null });
    // A key without a modifier is refused, and the refusal is shown as text.
    act(() => press("KeyA"));
    expect(onCaptureStateChange.mock.lastCall?.[0]).toMatchObject({ capturing: true, error: expect.stringMatching(/\w/) });
    // The formatted dictation's keys are refused too, and the wizard is told why.
    act(() => {
      for (const code of ["ControlLeft", "ShiftLeft", "KeyF"]) fireEvent.keyDown(window, { code });
      for (const code of ["KeyF", "ShiftLeft", "ControlLeft"]) fireEvent.keyUp(window, { code });
    });
    expect(onCaptureStateChange).toHaveBeenLastCalledWith({
      capturing: true,
      error: "Already used by the formatted dictation shortcut",
    });

    act(() => press("ControlRight"));
    await settle();
    expect(updateSettings).toHaveBeenCalledWith({ recordingTrigger: "right_control" });
    expect(onCaptureStateChange).toHaveBeenLastCalledWith({ capturing: false, error: null });
  });

  it("cancels a running capture when it goes", async () => {
    const { view, updateSettings, press } = renderControl();
    fireEvent.click(screen.getByRole("button", { name: "Recording shortcut" }));
    view.unmount();
    act(() => press("ControlRight"));
    await settle();
    expect(updateSettings).not.toHaveBeenCalled();
  });

  it.each<[RecordingTrigger, string]>([
    ["shortcut", "Custom Shortcut"],
    ["none", ""],
    ["right_control", "Right Control"],
    ["left_option", "Left Alt"],
  ])("names %s as %j", (trigger, name) => {
    expect(wizardTriggerName(trigger, true)).toBe(name);
  });
});
