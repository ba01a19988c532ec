// The onboarding screen as the main window shows it, with what only the wizard uses: the hotkey
// capture and the account client of its practice dictation. Fetched with the screen, not with
// the page.
import { anonymousClient } from "../account/clients";
import { OnboardingScreen } from "../onboarding/OnboardingScreen";
import { wizardHotkeySupport } from "./wizardHotkeys";

export function WizardOnboardingScreen() {
  return <OnboardingScreen anonymousClient={anonymousClient} hotkeySupport={wizardHotkeySupport} />;
}
