// The main window's page: one version gate and one onboarding for the page's whole life,
// read by the gate chain, the update screen, the wizard and the shell's update indicator.
import { lazy, Suspense, useEffect, useState } from "react";

import { accountBaseUrl } from "../account/accountConfig";
import { suspendTriggers } from "../hotkeyCapture/triggerSuspension";
import { getClientInfoHeader } from "../account/clientInfo";
import { onDesktopUpdateRequired } from "../account/updateRequired";
import { OnboardingProvider, useOnboardingGateSources } from "../onboarding/OnboardingProvider";
import { createMainWindowUpdater, createMainWindowVersionGate } from "../updates/mainWindowGate";
import { UpdateIndicator } from "../updates/UpdateIndicator";
import { UpdateScreen } from "../updates/UpdateScreen";
import type { Updater } from "../updates/updater";
import { useVersionGate, VersionGateProvider } from "../updates/useVersionGate";
import type { VersionGate } from "../updates/versionGate";
import { LoadingScreen } from "./LoadingScreen";
import { MainWindowApp, type MainWindowScreens } from "./MainWindowApp";

// The signed-in frame and the wizard are not part of the page's first paint (the gates check
// first): a screen asked for before its code came shows the loading screen meanwhile.
const loadMainShell = () => import("./frame/MainShell");
// The wizard's hotkey capture and its account client come with it.
const loadOnboardingScreen = () => import("./onboardingScreenParts");
const MainShell = lazy(() => loadMainShell().then((m) => ({ default: m.MainShell })));
const OnboardingScreen = lazy(() => loadOnboardingScreen().then((m) => ({ default: m.WizardOnboardingScreen })));

function MainUpdateIndicator({ updater }: { updater: Updater }) {
  const { policy, currentVersion } = useVersionGate();
  return <UpdateIndicator updater={updater} policy={policy} currentVersion={currentVersion} />;
}

interface MainWindowParts {
  gate: VersionGate;
  screens: MainWindowScreens;
}

function createMainWindowParts(): MainWindowParts {
  // No capture runs in a page that starts: one cut short by a reload must not leave the
  // recording triggers off.
  suspendTriggers(false).catch(() => undefined);
  const updater = createMainWindowUpdater();
  const gate = createMainWindowVersionGate({ onDesktopUpdateRequired, getClientInfoHeader, accountBaseUrl }, updater);
  const indicator = <MainUpdateIndicator updater={updater} />;
  return {
    gate,
    screens: {
      update: UpdateScreen,
      onboarding: OnboardingScreen,
      main: () => <MainShell updateIndicator={indicator} />,
    },
  };
}

// The code of the screen the window is heading for is fetched once the onboarding flags are
// read, while the permissions and the settings are still being checked: the signed-in frame
// when the onboarding is done (also the moment the wizard finishes), the wizard otherwise. The
// other screen's code is not loaded into a page that may run all day without it.
function ScreenCodePrefetch() {
  const { wizardCompleted, permissionsOnboardingCompleted } = useOnboardingGateSources();
  useEffect(() => {
    if (wizardCompleted === null || permissionsOnboardingCompleted === null) return;
    void (wizardCompleted && permissionsOnboardingCompleted ? loadMainShell() : loadOnboardingScreen());
  }, [wizardCompleted, permissionsOnboardingCompleted]);
  return null;
}

export function MainWindowRoot() {
  const [{ gate, screens }] = useState(createMainWindowParts);
  return (
    <VersionGateProvider gate={gate}>
      <OnboardingProvider>
        <ScreenCodePrefetch />
        <Suspense fallback={<LoadingScreen />}>
          <MainWindowApp screens={screens} />
        </Suspense>
      </OnboardingProvider>
    </VersionGateProvider>
  );
}
