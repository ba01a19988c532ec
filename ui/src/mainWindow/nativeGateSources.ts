// Feeds the gates: the version gate's state, and the permission statuses and the two
// onboarding flags from the onboarding's shared tracker, so that the gate and the wizard
// never read them separately.
import { useOnboardingGateSources } from "../onboarding/OnboardingProvider";
import { useVersionGate } from "../updates/useVersionGate";
import type { GateInputs } from "./gates";

export function useMainWindowGateSources(): Omit<GateInputs, "settingsLoading"> {
  const { state } = useVersionGate();
  return { versionState: state, ...useOnboardingGateSources() };
}
