// Whether the setup wizard has been completed once, from its flag in the key-value store.
import { Observable } from "./observable";
import { onboardingFlags } from "./permissionCommands";

export interface WizardProgressState {
  completed: boolean;
  loading: boolean;
}

export class WizardProgress extends Observable<WizardProgressState> {
  constructor() {
    super({ completed: false, loading: true });
  }

  // A flag that cannot be read counts as not completed: the wizard shows.
  async load(): Promise<void> {
    let completed = false;
    try {
      completed = await onboardingFlags.readWizardDone();
    } catch (error) {
      console.warn("Failed to read the onboarding wizard flag", error);
    }
    this.update({ completed, loading: false });
  }

  async completeWizard(): Promise<boolean> {
    try {
      await onboardingFlags.writeWizardDone();
      this.update({ completed: true });
      return true;
    } catch (error) {
      console.warn("Failed to store the onboarding wizard flag", error);
      return false;
    }
  }
}
