// The version gate as React sees it: one gate per main-window root view, provided to the gate
// chain (its `versionState`) and to the update screen.
import { createContext, type ReactNode, useContext, useEffect, useSyncExternalStore } from "react";

import type { VersionGate, VersionGateSnapshot } from "./versionGate";

export interface VersionGateView extends VersionGateSnapshot {
  startUpdate: () => Promise<void>;
  restartApp: () => Promise<void>;
}

const VersionGateContext = createContext<VersionGate | null>(null);

// Runs the gate's schedule while mounted.
export function VersionGateProvider({ gate, children }: { gate: VersionGate; children: ReactNode }) {
  useEffect(() => gate.start(), [gate]);
  return <VersionGateContext.Provider value={gate}>{children}</VersionGateContext.Provider>;
}

export function useVersionGate(): VersionGateView {
  const gate = useContext(VersionGateContext);
  if (!gate) throw new Error("useVersionGate needs a VersionGateProvider");
  const snapshot = useSyncExternalStore(gate.subscribe, gate.getSnapshot);
  return { ...snapshot, startUpdate: gate.startUpdate, restartApp: gate.restartApp };
}
