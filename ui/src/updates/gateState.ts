// The version gate's state from the policy, the persisted attempt and the updater.
import type { VersionGateState } from "../mainWindow/gates";
import { isPendingInstall, type UpdateAttempt } from "./updateAttempt";
import type { UpdaterStatus } from "./updater";
import type { VersionPolicy } from "./versionPolicy";

export type { VersionGateState };

// The state a policy gives on its own.
export function gateStateForPolicy(
  policy: VersionPolicy | null,
  attempt: UpdateAttempt | null,
  currentVersion: string,
): VersionGateState {
  if (policy?.decision === "block") return isPendingInstall(attempt, currentVersion) ? "ready_to_restart" : "blocked";
  if (policy?.decision === "warn") return "warned";
  return "allowed";
}

// How the gate follows the updater, in order of precedence; null leaves the state as it is.
export function gateReaction(
  policy: VersionPolicy | null,
  attempt: UpdateAttempt | null,
  currentVersion: string,
  updaterStatus: UpdaterStatus,
): VersionGateState | null {
  const blocked = policy?.decision === "block";
  if (blocked && isPendingInstall(attempt, currentVersion)) return "ready_to_restart";
  if (updaterStatus === "downloading") return "updating";
  if (updaterStatus === "ready") return "ready_to_restart";
  if (updaterStatus === "error" && blocked) return "blocked";
  return null;
}

export function canContinue(state: VersionGateState): boolean {
  return state === "allowed" || state === "warned";
}
