// The gate's onboarding screen: the wizard over the shared permission tracker and this
// screen's own copy of the settings.
import { useSyncExternalStore } from "react";

import { buildConfig } from "../config/buildConfig";
import { LoadingScreen } from "../mainWindow/LoadingScreen";
import type { AccountClient } from "../account/client";
import { useSettings } from "../settings/useSettings";
import type { WizardHotkeySupport } from "./hotkeyControl";
import { useOnboarding } from "./OnboardingProvider";
import { Wizard } from "./Wizard";

export interface OnboardingScreenProps {
  // The account service client that sends no sign-in.
  anonymousClient: AccountClient;
  hotkeySupport: WizardHotkeySupport;
}

export function OnboardingScreen({ anonymousClient, hotkeySupport }: OnboardingScreenProps) {
  const onboarding = useOnboarding();
  const { tracker } = onboarding;
  const permissions = useSyncExternalStore(tracker.subscribe, tracker.getState);
  const { settings, loading, updateSettings } = useSettings();
  // The key names in the texts come from the settings: no defaults shown in the meantime.
  if (loading) return <LoadingScreen />;
  return (
    <Wizard
      permissionSnapshot={permissions.snapshot}
      permissionsPending={permissions.pending}
      restartRequiredPermission={permissions.restartPermission}
      onOpenPermissionSettings={(permission) => void tracker.openSettings(permission)}
      onRestartApp={() => void tracker.restartApp().catch((error: unknown) => console.warn("Failed to restart", error))}
      onDismissRestartPrompt={() => tracker.dismissRestartPrompt()}
      recordingTrigger={settings.recordingTrigger}
      hotkey={settings.hotkey}
      formattedDictationTrigger={settings.formattedDictationTrigger}
      formattedDictationHotkey={settings.formattedDictationHotkey}
      updateSettings={updateSettings}
      onComplete={onboarding.complete}
      demoClient={anonymousClient}
      defaultRelayUrl={buildConfig.voiceRelayUrl}
      hotkeySupport={hotkeySupport}
    />
  );
}
