import { type RefObject, useEffect, useMemo, useRef, useSyncExternalStore } from "react";

import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";
import { takesWindowsBranch } from "../platform";
import type { Settings } from "../settings/schema";
import {
  FAITHFUL_FIELDS,
  FORMATTED_FIELDS,
  HotkeyCapture,
  type HotkeyCaptureState,
  type HotkeyFields,
} from "./hotkeyCapture";
import type { TriggerBinding } from "./triggerConflict";
import { suspendTriggers } from "./triggerSuspension";

export const MODIFIER_CAPTURE_EVENT = "recording-modifier-capture";

export interface HotkeyControl {
  capture: HotkeyCapture;
  state: HotkeyCaptureState;
  canClear: boolean;
  buttonRef: RefObject<HTMLButtonElement | null>;
}

export interface MainWindowHotkeys {
  faithful: HotkeyControl;
  formatted: HotkeyControl;
  // While true the dictation controller ignores trigger events.
  capturing: boolean;
}

type UpdateSettings = (partial: Partial<Settings>) => Promise<boolean>;

export const ensureModifierListener = () => invoke<null>("ensure_hotkey_modifier_listener");

function bindingOf(settings: Settings, fields: HotkeyFields): TriggerBinding {
  return { kind: settings[fields.trigger], shortcut: settings[fields.shortcut] };
}

// Wires one capture to the page: window key listeners while it captures, the keyboard hook's
// modifier reports for as long as the control lives, and the settings it shows.
export function useHotkeyControl(capture: HotkeyCapture, binding: TriggerBinding): HotkeyControl {
  const state = useSyncExternalStore(capture.subscribe, capture.getState);
  const buttonRef = useRef<HTMLButtonElement>(null);

  const { kind, shortcut } = binding;
  useEffect(() => {
    capture.setCurrent({ kind, shortcut });
  }, [capture, kind, shortcut]);

  useNativeEvent<{ code?: unknown; active?: unknown; withKey?: unknown }>(MODIFIER_CAPTURE_EVENT, (report) =>
    capture.handleModifierReport(report ?? {}),
  );

  useEffect(() => {
    if (!state.capturing) return;
    buttonRef.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => capture.handleKeyDown(event);
    const onKeyUp = (event: KeyboardEvent) => capture.handleKeyUp(event);
    const onBlur = () => capture.pageLostFocus();
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [capture, state.capturing]);

  useEffect(() => () => capture.cancelCapture(), [capture]);

  return { capture, state, canClear: capture.canClear(), buttonRef };
}

// The main window's two controls: neither may take keys the other's trigger answers, and a
// capture starting in either cancels the other's.
export function useMainWindowHotkeys(
  settings: Settings,
  updateSettings: UpdateSettings,
  windows: boolean = takesWindowsBranch(),
): MainWindowHotkeys {
  const latest = useRef({ settings, updateSettings });
  latest.current = { settings, updateSettings };

  const [faithful, formatted] = useMemo(() => {
    const save: UpdateSettings = (partial) => latest.current.updateSettings(partial);
    const pair: HotkeyCapture[] = [];
    const common = { windows, updateSettings: save, ensureModifierListener, suspendTriggers };
    const faithfulCapture = new HotkeyCapture({
      ...common,
      fields: FAITHFUL_FIELDS,
      initial: bindingOf(latest.current.settings, FAITHFUL_FIELDS),
      reserved: { binding: () => bindingOf(latest.current.settings, FORMATTED_FIELDS), conflictError: "recordingHotkeyConflict" },
      onCaptureStart: () => pair[1]?.cancelCapture(),
    });
    const formattedCapture = new HotkeyCapture({
      ...common,
      fields: FORMATTED_FIELDS,
      initial: bindingOf(latest.current.settings, FORMATTED_FIELDS),
      reserved: {
        binding: () => bindingOf(latest.current.settings, FAITHFUL_FIELDS),
        conflictError: "enhancementModeHotkeyConflict",
      },
      onCaptureStart: () => pair[0]?.cancelCapture(),
    });
    pair.push(faithfulCapture, formattedCapture);
    return pair as [HotkeyCapture, HotkeyCapture];
  }, [windows]);

  const faithfulControl = useHotkeyControl(faithful, bindingOf(settings, FAITHFUL_FIELDS));
  const formattedControl = useHotkeyControl(formatted, bindingOf(settings, FORMATTED_FIELDS));
  return {
    faithful: faithfulControl,
    formatted: formattedControl,
    capturing: faithfulControl.state.capturing || formattedControl.state.capturing,
  };
}
