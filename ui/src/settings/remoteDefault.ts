// On a fresh installation the account's default enhancement mode decides whether the
// single modifier key drives faithful or formatted dictation. Runs until one save succeeds.
import type { DesktopPlatform } from "../platform";
import {
  DEFAULT_FORMATTED_HOTKEY,
  DEFAULT_HOTKEY,
  DEFAULT_SETTINGS,
  defaultModifierTrigger,
  type EnhancementMode,
  type Settings,
} from "./schema";
import { storageKeys } from "./storageKeys";

export async function applyRemoteDefaultEnhancementMode(
  mode: EnhancementMode | string,
  updateSettings: (partial: Partial<Settings>) => Promise<boolean>,
  platform?: DesktopPlatform,
): Promise<void> {
  const storage = window.localStorage;
  if (storage.getItem(storageKeys.remoteDefaultModePending) !== "1") return;
  if (storage.getItem(storageKeys.settings) !== null) {
    // The user saved settings of their own in the meantime.
    storage.removeItem(storageKeys.remoteDefaultModePending);
    return;
  }
  const modifier = defaultModifierTrigger(platform);
  const update: Partial<Settings> =
    mode === "formatted"
      ? { formattedDictationTrigger: modifier, recordingTrigger: "shortcut", hotkey: DEFAULT_HOTKEY }
      : {
          recordingTrigger: modifier,
          hotkey: DEFAULT_HOTKEY,
          formattedDictationTrigger: DEFAULT_SETTINGS.formattedDictationTrigger,
          formattedDictationHotkey: DEFAULT_FORMATTED_HOTKEY,
        };
  if (await updateSettings(update)) {
    storage.removeItem(storageKeys.remoteDefaultModePending);
  } else {
    console.warn("Failed to apply the remote default enhancement mode");
  }
}
