// The native permission commands and the two onboarding flags in the key-value store.
import type { PermissionSnapshot, PermissionStatus } from "../mainWindow/gates";
import { invoke } from "../native/bridge";
import type { PermissionKind } from "../native/commands";
import { storeFiles } from "../settings/storageKeys";
import { readStoreFlag, writeStoreFlag } from "../settings/storeFlags";

const STATUSES: readonly PermissionStatus[] = ["authorized", "not_determined", "restricted", "denied"];

function isStatus(value: unknown): value is PermissionStatus {
  return STATUSES.includes(value as PermissionStatus);
}

// An answer that is not a pair of known statuses is a failed read, never a guess.
export async function getPermissionStatuses(): Promise<PermissionSnapshot> {
  const answer = await invoke<Partial<Record<PermissionKind, unknown>> | null>("get_permission_statuses");
  if (!answer || !isStatus(answer.microphone) || !isStatus(answer.accessibility)) {
    throw new Error("Unexpected permission statuses");
  }
  return { microphone: answer.microphone, accessibility: answer.accessibility };
}

export const requestPermission = (permission: PermissionKind) => invoke<unknown>("request_permission", { permission });
export const openPermissionSettings = (permission: PermissionKind) =>
  invoke<unknown>("open_permission_settings", { permission });

export const onboardingFlags = {
  readPermissionsDone: () => readStoreFlag(storeFiles.onboarding.file, storeFiles.onboarding.permissionsCompleted),
  writePermissionsDone: () => writeStoreFlag(storeFiles.onboarding.file, storeFiles.onboarding.permissionsCompleted),
  readWizardDone: () =>
    readStoreFlag(storeFiles.onboardingWizard.file, storeFiles.onboardingWizard.wizardCompleted),
  writeWizardDone: () =>
    writeStoreFlag(storeFiles.onboardingWizard.file, storeFiles.onboardingWizard.wizardCompleted),
};

export function allPermissionsGranted(snapshot: PermissionSnapshot | null): boolean {
  return snapshot !== null && snapshot.microphone === "authorized" && snapshot.accessibility === "authorized";
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
