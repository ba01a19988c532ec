// The onboarding's state for the whole life of the main window's page: the permission
// tracker, the wizard's progress, what the main window's gate reads from them, and the
// completion that writes both flags.
import type { GateInputs } from "../mainWindow/gates";
import { PermissionTracker, type PermissionTrackerState } from "./permissionTracker";
import { WizardProgress, type WizardProgressState } from "./wizardProgress";

export interface Onboarding {
  tracker: PermissionTracker;
  progress: WizardProgress;
  // Marks the permissions onboarding done, then the wizard done (even when the first failed);
  // true only when both were stored.
  complete(): Promise<boolean>;
  // Loads both and follows the window; answers the function that stops it.
  start(win?: Window): () => void;
}

export function createOnboarding(): Onboarding {
  const tracker = new PermissionTracker();
  const progress = new WizardProgress();
  return {
    tracker,
    progress,
    async complete() {
      const permissionsDone = await tracker.completeOnboarding();
      const wizardDone = await progress.completeWizard();
      return permissionsDone && wizardDone;
    },
    start(win) {
      void progress.load();
      return tracker.start(win);
    },
  };
}

export type OnboardingGateSources = Omit<GateInputs, "versionState" | "settingsLoading">;

// What the main window's gate reads from the onboarding. A value still being read is null,
// which keeps the window at the loading screen.
export function onboardingGateSources(
  tracker: PermissionTrackerState,
  progress: WizardProgressState,
): OnboardingGateSources {
  return {
    permissions: tracker.snapshot,
    permissionsLoading: tracker.loading,
    restartPendingFor: tracker.restartPermission,
    wizardCompleted: progress.loading ? null : progress.completed,
    permissionsOnboardingCompleted: tracker.loading ? null : tracker.onboardingCompleted,
  };
}
