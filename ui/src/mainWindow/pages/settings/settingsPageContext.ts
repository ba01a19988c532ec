// What the settings page needs from the signed-in window around it: the settings handle,
// the two hotkey controls, the permissions, the signed-in user's usage-logging preference,
// the account's voice usage and the last dictation. The window provides it.
import { createContext, useContext } from "react";

import type { MainWindowHotkeys } from "../../../hotkeyCapture/useHotkeyControls";
import type { MicrophoneChange } from "../../../micPicker/devices";
import type { Settings } from "../../../settings/schema";
import type { PermissionsHandle } from "./permissionStatuses";

export interface SettingsPageServices {
  settings: Settings;
  updateSettings: (partial: Partial<Settings>) => Promise<boolean>;
  hotkeys: MainWindowHotkeys;
  permissions: PermissionsHandle;
  // The signed-in user's preference; absent reads as off.
  allowUsageLogging: boolean | undefined;
  setAllowUsageLogging: (allow: boolean) => Promise<unknown>;
  taigiVoiceEnabled: boolean;
  // The text of the latest successful dictation of this run.
  lastTranscription: string | null;
  // Told of each microphone choice before it is saved.
  onMicrophoneChosen?: (change: MicrophoneChange) => void;
}

const SettingsPageContext = createContext<SettingsPageServices | null>(null);

export const SettingsPageProvider = SettingsPageContext.Provider;

export function useSettingsPageServices(): SettingsPageServices {
  const services = useContext(SettingsPageContext);
  if (!services) throw new Error("The settings page needs a SettingsPageProvider around it");
  return services;
}
