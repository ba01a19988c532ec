import { type ComponentType, createContext, useContext } from "react";

import "../kit";
import { ZarnConfirmProvider } from "../kit";
import { useSettings } from "../settings/useSettings";
import { chooseMainScreen, type GateInputs } from "./gates";
import { LoadingScreen } from "./LoadingScreen";
import { useMainWindowGateSources } from "./nativeGateSources";
import "./mainWindow.css";

// What the gates read, apart from the settings that the root view loads itself. A hook: it
// is called on every render of the gate chain.
export type GateSources = () => Omit<GateInputs, "settingsLoading">;

const GateSourcesContext = createContext<GateSources>(useMainWindowGateSources);
export const GateSourcesProvider = GateSourcesContext.Provider;

export interface MainWindowScreens {
  update: ComponentType;
  onboarding: ComponentType;
  main: ComponentType;
}

// The main window: the confirm provider around the gate chain. Each gate is evaluated on
// every render, so the window switches as soon as a condition changes, and whatever lies
// behind a gate that closes is unmounted.
export function MainWindowApp({ screens }: { screens: MainWindowScreens }) {
  return (
    <ZarnConfirmProvider>
      <div className="zk-main mw-root">
        <GateChain screens={screens} />
      </div>
    </ZarnConfirmProvider>
  );
}

function GateChain({ screens }: { screens: MainWindowScreens }) {
  const gates = useContext(GateSourcesContext)();
  const versionOnly = chooseMainScreen({ ...gates, settingsLoading: false });
  // A blocking version policy takes the whole window: nothing behind it is mounted.
  if (versionOnly === "update") return <screens.update />;
  return <LoadedGates gates={gates} screens={screens} />;
}

function LoadedGates({ gates, screens }: { gates: Omit<GateInputs, "settingsLoading">; screens: MainWindowScreens }) {
  const { loading: settingsLoading } = useSettings();
  switch (chooseMainScreen({ ...gates, settingsLoading })) {
    case "loading":
      return <LoadingScreen />;
    case "onboarding":
      return <screens.onboarding />;
    default:
      return <screens.main />;
  }
}
