// How long history entries are kept, in hours; 0 keeps none. Anything stored that is not
// one of the offered values, or nothing at all, reads as 24 hours.
import { storageKeys } from "../settings/storageKeys";

export const RETENTION_OPTIONS = [
  { hours: 0, labelKey: "desktop:history.retentionOptionOff" },
  { hours: 24, labelKey: "desktop:history.retentionOption24Hours" },
  { hours: 168, labelKey: "desktop:history.retentionOption7Days" },
  { hours: 720, labelKey: "desktop:history.retentionOption30Days" },
] as const;

export type RetentionHours = (typeof RETENTION_OPTIONS)[number]["hours"];

export const DEFAULT_RETENTION_HOURS: RetentionHours = 24;

export function readRetentionHours(storage: Pick<Storage, "getItem"> = window.localStorage): RetentionHours {
  let text: string | null;
  try {
    text = storage.getItem(storageKeys.historyRetentionHours);
  } catch {
    return DEFAULT_RETENTION_HOURS;
  }
  const option = RETENTION_OPTIONS.find(({ hours }) => String(hours) === text);
  return option ? option.hours : DEFAULT_RETENTION_HOURS;
}

export function writeRetentionHours(hours: RetentionHours, storage: Pick<Storage, "setItem"> = window.localStorage): void {
  storage.setItem(storageKeys.historyRetentionHours, String(hours));
}
