// Feeds the gates from the native side: the permission snapshot and the two onboarding flags
// of the store, each read once when the main window's application mounts. A read that fails
// counts as "not yet done", which leads to the onboarding instead of a stuck loading screen.
import { useEffect, useState } from "react";

import { commands } from "../native/commands";
import { readStoreFlag } from "../settings/storeFlags";
import { storeFiles } from "../settings/storageKeys";
import type { GateInputs, PermissionSnapshot } from "./gates";

const unknownStatuses: PermissionSnapshot = { microphone: "not_determined", accessibility: "not_determined" };

async function readFlag(file: string, key: string): Promise<boolean> {
  try {
    return await readStoreFlag(file, key);
  } catch (error) {
    console.warn(`Failed to read ${key}`, error);
    return false;
  }
}

export function useNativeGateSources(): Omit<GateInputs, "settingsLoading"> {
  const [permissions, setPermissions] = useState<PermissionSnapshot | null>(null);
  const [wizardCompleted, setWizardCompleted] = useState<boolean | null>(null);
  const [permissionsOnboardingCompleted, setPermissionsOnboardingCompleted] = useState<boolean | null>(null);

  useEffect(() => {
    let live = true;
    commands
      .getPermissionStatuses()
      .catch((error: unknown) => {
        console.warn("Failed to read the permission statuses", error);
        return unknownStatuses;
      })
      .then((statuses) => live && setPermissions(statuses));
    void readFlag(storeFiles.onboardingWizard.file, storeFiles.onboardingWizard.wizardCompleted).then(
      (done) => live && setWizardCompleted(done),
    );
    void readFlag(storeFiles.onboarding.file, storeFiles.onboarding.permissionsCompleted).then(
      (done) => live && setPermissionsOnboardingCompleted(done),
    );
    return () => {
      live = false;
    };
  }, []);

  return {
    versionState: "allowed",
    permissions,
    permissionsLoading: false,
    restartPendingFor: null,
    wizardCompleted,
    permissionsOnboardingCompleted,
  };
}
