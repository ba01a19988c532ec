// Holds the onboarding's state for the whole life of the main window's page, so that the
// gate and the wizard read the same permission tracker.
import { createContext, type ReactNode, useContext, useEffect, useMemo, useState, useSyncExternalStore } from "react";

import { createOnboarding, type Onboarding, onboardingGateSources, type OnboardingGateSources } from "./onboardingState";

const OnboardingContext = createContext<Onboarding | null>(null);

export function OnboardingProvider({ children }: { children: ReactNode }) {
  const [onboarding] = useState(createOnboarding);
  useEffect(() => onboarding.start(), [onboarding]);
  return <OnboardingContext.Provider value={onboarding}>{children}</OnboardingContext.Provider>;
}

export function useOnboarding(): Onboarding {
  const onboarding = useContext(OnboardingContext);
  if (!onboarding) throw new Error("useOnboarding needs an OnboardingProvider around it");
  return onboarding;
}

// What the main window's gate reads from the onboarding, re-rendered on every change.
export function useOnboardingGateSources(): OnboardingGateSources {
  const { tracker, progress } = useOnboarding();
  const permissions = useSyncExternalStore(tracker.subscribe, tracker.getState);
  const wizard = useSyncExternalStore(progress.subscribe, progress.getState);
  return useMemo(() => onboardingGateSources(permissions, wizard), [permissions, wizard]);
}
