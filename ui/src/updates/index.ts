// The version policy, the updater flow, the update screen and the shell's update indicator.
export { createMainWindowUpdater, createMainWindowVersionGate, type AccountHooks } from "./mainWindowGate";
export { createUpdater, type Updater, type UpdaterState } from "./updater";
export { bridgeUpdater } from "./nativeUpdater";
export { createVersionGate, type VersionGate, type VersionGateSnapshot } from "./versionGate";
export { VersionGateProvider, useVersionGate, type VersionGateView } from "./useVersionGate";
export { UpdateScreen, UpdateScreenView } from "./UpdateScreen";
export { UpdateIndicator } from "./UpdateIndicator";
