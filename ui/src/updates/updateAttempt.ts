// The last update attempt, kept across restarts so that the update screen can say that an
// update is installed or that the last one failed.
import { storageKeys } from "../settings/storageKeys";
import { readStoredJson } from "../settings/storedValues";

export type AttemptPhase = "downloading" | "installed" | "error";

export interface UpdateAttempt {
  version: string;
  phase: AttemptPhase;
  message: string | null;
  updatedAt: string;
}

const PHASES: readonly AttemptPhase[] = ["downloading", "installed", "error"];

function nonEmpty(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

// A record that does not parse or lacks a field is removed and reads as none.
export function readUpdateAttempt(storage: Storage): UpdateAttempt | null {
  return readStoredJson(
    storageKeys.updaterAttempt,
    (parsed) => {
      const record = parsed as Partial<UpdateAttempt> | null;
      if (
        record === null ||
        typeof record !== "object" ||
        !nonEmpty(record.version) ||
        !nonEmpty(record.phase) ||
        !(PHASES as readonly string[]).includes(record.phase) ||
        !nonEmpty(record.updatedAt)
      ) {
        return null;
      }
      return {
        version: record.version,
        phase: record.phase,
        message: typeof record.message === "string" ? record.message : null,
        updatedAt: record.updatedAt,
      };
    },
    storage,
  );
}

export function writeUpdateAttempt(storage: Storage, attempt: UpdateAttempt): void {
  storage.setItem(storageKeys.updaterAttempt, JSON.stringify(attempt));
}

function withoutLeadingV(version: string): string {
  return version.startsWith("v") ? version.slice(1) : version;
}

// An installed update counts only until this program is that version: after the restart
// into it, the record describes the running build and must not keep asking for a restart.
export function isPendingInstall(attempt: UpdateAttempt | null, currentVersion: string): boolean {
  return attempt?.phase === "installed" && withoutLeadingV(attempt.version) !== withoutLeadingV(currentVersion);
}
