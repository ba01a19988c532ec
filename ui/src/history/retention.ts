// How long history entries are kept, in hours; 0 keeps none. Anything stored that is not
// one of the offered values (removed), or nothing at all, reads as 24 hours.
import { storageKeys } from "../settings/storageKeys";
import { readStoredValue, type ValueStorage } from "../settings/storedValues";

export const RETENTION_OPTIONS = [
  { hours: 0, labelKey: "desktop:history.retentionOptionOff" },
  { hours: 24, labelKey: "desktop:history.retentionOption24Hours" },
  { hours: 168, labelKey: "desktop:history.retentionOption7Days" },
  { hours: 720, labelKey: "desktop:history.retentionOption30Days" },
] as const;

export type RetentionHours = (typeof RETENTION_OPTIONS)[number]["hours"];

export const DEFAULT_RETENTION_HOURS: RetentionHours = 24;

export function readRetentionHours(storage: ValueStorage = window.localStorage): RetentionHours {
  const hours = readStoredValue(
    storageKeys.historyRetentionHours,
    (text) => RETENTION_OPTIONS.find((option) => String(option.hours) === text)?.hours ?? null,
    storage,
  );
  return hours ?? DEFAULT_RETENTION_HOURS;
}

export function writeRetentionHours(hours: RetentionHours, storage: Pick<Storage, "setItem"> = window.localStorage): void {
  storage.setItem(storageKeys.historyRetentionHours, String(hours));
}
