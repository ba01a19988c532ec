// The last update attempt, kept across restarts so that the update screen can say that an
// update is installed or that the last one failed.
import { storageKeys } from "../settings/storageKeys";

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

// A record that does not parse or lacks a field is ignored (and left in place).
export function readUpdateAttempt(storage: Storage): UpdateAttempt | null {
  const text = storage.getItem(storageKeys.updaterAttempt);
  if (text === null) return null;
  try {
    const parsed = JSON.parse(text) as Partial<UpdateAttempt> | null;
    if (
      parsed !== null &&
      typeof parsed === "object" &&
      nonEmpty(parsed.version) &&
      nonEmpty(parsed.phase) &&
      (PHASES as readonly string[]).includes(parsed.phase) &&
      nonEmpty(parsed.updatedAt)
    ) {
      return {
        version: parsed.version,
        phase: parsed.phase,
        message: typeof parsed.message === "string" ? parsed.message : null,
        updatedAt: parsed.updatedAt,
      };
    }
  } catch {
    // ignored
  }
  return null;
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
