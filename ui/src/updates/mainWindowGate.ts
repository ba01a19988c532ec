// The version gate of the main window, wired to the bridge, localStorage and the window's
// focus and visibility. The account module's pieces come in from the caller.
import { buildEnv } from "../config/buildEnv";
import { desktopRuntimeInfo } from "../native/runtimeInfo";
import { bridgeUpdater } from "./nativeUpdater";
import { createUpdater, type Updater } from "./updater";
import { createVersionGate, type UpdateRequiredError, type VersionGate } from "./versionGate";

export interface AccountHooks {
  onDesktopUpdateRequired: (listener: (error: UpdateRequiredError) => void) => () => void;
  getClientInfoHeader: () => Promise<string>;
  accountBaseUrl: () => string;
  fetch?: typeof fetch;
}

function onWindowActivated(handler: () => void): () => void {
  const onVisibility = () => {
    if (document.visibilityState === "visible") handler();
  };
  window.addEventListener("focus", handler);
  document.addEventListener("visibilitychange", onVisibility);
  return () => {
    window.removeEventListener("focus", handler);
    document.removeEventListener("visibilitychange", onVisibility);
  };
}

// The gate's updater is also the one the shell's update indicator drives, so the caller may
// hand in the instance it shows.
export function createMainWindowVersionGate(
  account: AccountHooks,
  updater: Updater = createMainWindowUpdater(),
): VersionGate {
  return createVersionGate({
    policyRequest: {
      fetch: account.fetch ?? ((input, init) => globalThis.fetch(input, init)),
      baseUrl: account.accountBaseUrl(),
      clientInfoHeader: account.getClientInfoHeader,
    },
    onDesktopUpdateRequired: account.onDesktopUpdateRequired,
    updater,
    storage: window.localStorage,
    buildVersion: buildEnv.version,
    runtimeVersion: async () => (await desktopRuntimeInfo()).version,
    // The main window's address has no fragment; the small windows' pages carry their label.
    isMainWindow: window.location.hash === "",
    onActivated: onWindowActivated,
  });
}

export function createMainWindowUpdater(): Updater {
  return createUpdater({ native: bridgeUpdater, storage: window.localStorage });
}
