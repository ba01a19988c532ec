// What the wizard needs from the hotkey capture, which the settings pages provide: a capture
// control for the faithful trigger, and the name shown for a trigger.
import type { ComponentType } from "react";

import type { RecordingTrigger, Settings } from "../settings/schema";

export interface HotkeyCaptureState {
  capturing: boolean;
  error: string | null;
}

export interface WizardHotkeyControlProps {
  recordingTrigger: RecordingTrigger;
  hotkey: string;
  // The formatted dictation's trigger, which the faithful one may not take.
  formattedDictationTrigger: RecordingTrigger;
  formattedDictationHotkey: string;
  // Saves a captured trigger; answers true when the save succeeded.
  updateSettings: (changes: Partial<Settings>) => Promise<boolean>;
  // The capture button's accessible name.
  label: string;
  // Told whenever a capture starts or ends and whenever its error changes, so that the wizard
  // can show the matching hint beside the control. The control cancels a running capture
  // when it unmounts, which is how leaving the hotkey step ends a capture.
  onCaptureStateChange: (state: HotkeyCaptureState) => void;
}

export interface WizardHotkeySupport {
  Control: ComponentType<WizardHotkeyControlProps>;
  // The name shown for a trigger: "Custom Shortcut" for a shortcut, empty for none.
  triggerName: (recordingTrigger: RecordingTrigger, hotkey: string) => string;
}
