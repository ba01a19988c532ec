import { useEffect, useState, useSyncExternalStore } from "react";

import { SettingsHolder, type SettingsOptions, type SettingsState } from "./settingsHolder";
import type { Settings } from "./schema";

export interface SettingsHandle extends SettingsState {
  updateSettings: (partial: Partial<Settings>) => Promise<boolean>;
}

// Each component that needs settings holds its own copy, loaded when it appears.
export function useSettings(options?: SettingsOptions): SettingsHandle {
  const [holder] = useState(() => new SettingsHolder(options));
  useEffect(() => {
    void holder.start();
  }, [holder]);
  const state = useSyncExternalStore(holder.subscribe, holder.getState);
  return { ...state, updateSettings: holder.updateSettings };
}
