// Which screen the main window shows, worked out on every render from the states of its
// gates: the version policy, the loading of permissions, flags and settings, the onboarding.
import type { PermissionKind, PermissionStatuses } from "../native/commands";

export type { PermissionStatus } from "../native/commands";
export type VersionGateState = "allowed" | "warned" | "blocked" | "updating" | "ready_to_restart";
export type PermissionSnapshot = PermissionStatuses;

export interface GateInputs {
  versionState: VersionGateState;
  // null until the statuses were read once; loading while they are read again.
  permissions: PermissionSnapshot | null;
  permissionsLoading: boolean;
  restartPendingFor: PermissionKind | null;
  // null while the flag is being read.
  wizardCompleted: boolean | null;
  permissionsOnboardingCompleted: boolean | null;
  settingsLoading: boolean;
}

export type MainScreen = "update" | "loading" | "onboarding" | "main";

export function chooseMainScreen(inputs: GateInputs): MainScreen {
  if (inputs.versionState !== "allowed" && inputs.versionState !== "warned") return "update";
  if (
    inputs.permissionsLoading ||
    inputs.permissions === null ||
    inputs.wizardCompleted === null ||
    inputs.permissionsOnboardingCompleted === null ||
    inputs.settingsLoading
  ) {
    return "loading";
  }
  const permissionsReady =
    inputs.permissions.microphone === "authorized" &&
    inputs.permissions.accessibility === "authorized" &&
    inputs.permissionsOnboardingCompleted;
  if (!inputs.wizardCompleted || !permissionsReady || inputs.restartPendingFor !== null) return "onboarding";
  return "main";
}
