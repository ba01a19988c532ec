// The main window's page: one version gate and one onboarding for the page's whole life,
// read by the gate chain, the update screen, the wizard and the shell's update indicator.
import { useState } from "react";

import { accountBaseUrl } from "../account/accountConfig";
import { anonymousClient } from "../account/clients";
import { getClientInfoHeader } from "../account/clientInfo";
import { onDesktopUpdateRequired } from "../account/updateRequired";
import { OnboardingProvider } from "../onboarding/OnboardingProvider";
import { OnboardingScreen } from "../onboarding/OnboardingScreen";
import { createMainWindowUpdater, createMainWindowVersionGate } from "../updates/mainWindowGate";
import { UpdateIndicator } from "../updates/UpdateIndicator";
import { UpdateScreen } from "../updates/UpdateScreen";
import type { Updater } from "../updates/updater";
import { useVersionGate, VersionGateProvider } from "../updates/useVersionGate";
import type { VersionGate } from "../updates/versionGate";
import { MainShell } from "./frame/MainShell";
import { MainWindowApp, type MainWindowScreens } from "./MainWindowApp";
import { wizardHotkeySupport } from "./wizardHotkeys";

function MainUpdateIndicator({ updater }: { updater: Updater }) {
  const { policy, currentVersion } = useVersionGate();
  return <UpdateIndicator updater={updater} policy={policy} currentVersion={currentVersion} />;
}

interface MainWindowParts {
  gate: VersionGate;
  screens: MainWindowScreens;
}

function createMainWindowParts(): MainWindowParts {
  const updater = createMainWindowUpdater();
  const gate = createMainWindowVersionGate({ onDesktopUpdateRequired, getClientInfoHeader, accountBaseUrl }, updater);
  const indicator = <MainUpdateIndicator updater={updater} />;
  return {
    gate,
    screens: {
      update: UpdateScreen,
      onboarding: () => <OnboardingScreen anonymousClient={anonymousClient} hotkeySupport={wizardHotkeySupport} />,
      main: () => <MainShell updateIndicator={indicator} />,
    },
  };
}

export function MainWindowRoot() {
  const [{ gate, screens }] = useState(createMainWindowParts);
  return (
    <VersionGateProvider gate={gate}>
      <OnboardingProvider>
        <MainWindowApp screens={screens} />
      </OnboardingProvider>
    </VersionGateProvider>
  );
}
