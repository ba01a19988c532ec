// The hotkey capture of the settings page, shaped for the onboarding wizard: one control for
// the faithful trigger, and the name the wizard's texts show for a trigger.
import { useEffect, useRef, useState } from "react";

import { HotkeyButton } from "../hotkeyCapture/HotkeyButton";
import { FAITHFUL_FIELDS, HotkeyCapture } from "../hotkeyCapture/hotkeyCapture";
import { modifierOfKind, shownModifierName } from "../hotkeyCapture/keys";
import { suspendTriggers } from "../hotkeyCapture/triggerSuspension";
import { ensureModifierListener, useHotkeyControl } from "../hotkeyCapture/useHotkeyControls";
import { useTranslation } from "../i18n/useTranslation";
import type { WizardHotkeyControlProps, WizardHotkeySupport } from "../onboarding/hotkeyControl";
import { takesWindowsBranch } from "../platform";
import type { RecordingTrigger } from "../settings/schema";

export function WizardHotkeyControl(props: WizardHotkeyControlProps) {
  const { recordingTrigger, hotkey, label } = props;
  const { t } = useTranslation("desktop");
  const latest = useRef(props);
  latest.current = props;
  const [capture] = useState(
    () =>
      new HotkeyCapture({
        fields: FAITHFUL_FIELDS,
        windows: takesWindowsBranch(),
        initial: { kind: recordingTrigger, shortcut: hotkey },
        updateSettings: (partial) => latest.current.updateSettings(partial),
        ensureModifierListener,
        suspendTriggers,
        reserved: {
          binding: () => ({ kind: latest.current.formattedDictationTrigger, shortcut: latest.current.formattedDictationHotkey }),
          conflictError: "recordingHotkeyConflict",
        },
      }),
  );
  // Cancels a running capture when the control unmounts.
  const control = useHotkeyControl(capture, { kind: recordingTrigger, shortcut: hotkey });
  const { capturing, error } = control.state;
  const errorText = error ? t(`desktop:settings.${error}`) : null;
  useEffect(() => {
    latest.current.onCaptureStateChange({ capturing, error: errorText });
  }, [capturing, errorText]);
  return <HotkeyButton control={control} label={label} />;
}

// A shortcut is named as such, never by its keys, in the wizard's sentences.
export function wizardTriggerName(trigger: RecordingTrigger, windows: boolean = takesWindowsBranch()): string {
  if (trigger === "none") return "";
  if (trigger === "shortcut") return "Custom Shortcut";
  const modifier = modifierOfKind(trigger);
  return modifier ? shownModifierName(modifier, windows) : "";
}

export const wizardHotkeySupport: WizardHotkeySupport = {
  Control: WizardHotkeyControl,
  triggerName: (trigger) => wizardTriggerName(trigger),
};
