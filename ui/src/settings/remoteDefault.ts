// On a fresh installation the account's default enhancement mode decides whether the
// single modifier key drives faithful or formatted dictation. Runs until one save succeeds.
import type { DesktopPlatform } from "../platform";
import type { Readable } from "../profiles/snapshotStore";
import {
  DEFAULT_FORMATTED_HOTKEY,
  DEFAULT_HOTKEY,
  DEFAULT_SETTINGS,
  defaultModifierTrigger,
  type EnhancementMode,
  type Settings,
} from "./schema";
import { storageKeys } from "./storageKeys";
import { readStoredValue } from "./storedValues";

export async function applyRemoteDefaultEnhancementMode(
  mode: EnhancementMode | string,
  updateSettings: (partial: Partial<Settings>) => Promise<boolean>,
  platform?: DesktopPlatform,
): Promise<void> {
  const storage = window.localStorage;
  if (!readStoredValue(storageKeys.remoteDefaultModePending, (text) => (text === "1" ? true : null))) return;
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
  const saved = await updateSettings(update).catch((error: unknown) => {
    console.warn("Failed to apply the remote default enhancement mode", error);
    return null;
  });
  if (saved) {
    storage.removeItem(storageKeys.remoteDefaultModePending);
  } else if (saved === false) {
    console.warn("Failed to apply the remote default enhancement mode");
  }
}

export interface RemoteDefaultSources {
  // The account's voice-usage record as it is fetched and refetched.
  voiceUsage: Readable<{ record: { defaultEnhancementMode?: unknown } | null }>;
  isSignedIn(): boolean;
  updateSettings(partial: Partial<Settings>): Promise<boolean>;
  platform?: DesktopPlatform;
}

// Offers every voice-usage answer that names a default mode to the step above while the user
// is signed in; one step runs at a time, so a refetch during a save cannot save twice. A step
// that failed is tried again with the next answer. Answers the function that stops following.
export function followRemoteDefaultEnhancementMode({
  voiceUsage,
  isSignedIn,
  updateSettings,
  platform,
}: RemoteDefaultSources): () => void {
  let running = false;
  const offer = () => {
    const mode = voiceUsage.getSnapshot().record?.defaultEnhancementMode;
    if (running || typeof mode !== "string" || !isSignedIn()) return;
    running = true;
    void applyRemoteDefaultEnhancementMode(mode, updateSettings, platform).finally(() => {
      running = false;
    });
  };
  const unsubscribe = voiceUsage.subscribe(offer);
  offer();
  return unsubscribe;
}
