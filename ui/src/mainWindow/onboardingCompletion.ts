import { writeStoreFlag } from "../settings/storeFlags";
import { storeFiles } from "../settings/storageKeys";

// Marks both onboarding flags. The wizard's flag is written even when the permissions flag
// failed; success only when both were stored.
export async function completeOnboarding(): Promise<boolean> {
  const results = [];
  for (const [file, key] of [
    [storeFiles.onboarding.file, storeFiles.onboarding.permissionsCompleted],
    [storeFiles.onboardingWizard.file, storeFiles.onboardingWizard.wizardCompleted],
  ] as const) {
    try {
      await writeStoreFlag(file, key);
      results.push(true);
    } catch (error) {
      console.warn(`Failed to store ${key}`, error);
      results.push(false);
    }
  }
  return results.every(Boolean);
}
