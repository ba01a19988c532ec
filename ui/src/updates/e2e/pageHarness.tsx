// Loaded into the real program's main page by the end-to-end test (through the development
// server, never part of the shipped bundle): mounts the update screen over the page with a
// version gate whose policy answer the test gives, and the real updater over the bridge.
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";

import { createI18n } from "../../i18n/i18n";
import { resources } from "../../i18n/resources";
import "../../kit";
import { bridgeUpdater } from "../nativeUpdater";
import { UpdateScreen } from "../UpdateScreen";
import { createUpdater } from "../updater";
import { VersionGateProvider } from "../useVersionGate";
import { createVersionGate, type VersionGateSnapshot } from "../versionGate";

export interface HarnessRecord {
  snapshots: VersionGateSnapshot[];
  current(): VersionGateSnapshot;
}

export function mountUpdateScreen(policyAnswer: unknown, runtimeVersion: string): HarnessRecord {
  const gate = createVersionGate({
    policyRequest: {
      fetch: async () => new Response(JSON.stringify(policyAnswer)),
      baseUrl: "http://127.0.0.1",
      clientInfoHeader: async () => `desktop/linux-x86_64/${runtimeVersion}`,
    },
    onDesktopUpdateRequired: () => () => undefined,
    updater: createUpdater({ native: bridgeUpdater, storage: window.localStorage }),
    storage: window.localStorage,
    buildVersion: runtimeVersion,
    runtimeVersion: async () => runtimeVersion,
    isMainWindow: true,
    onActivated: () => () => undefined,
  });
  const record: HarnessRecord = { snapshots: [], current: () => gate.getSnapshot() };
  gate.subscribe(() => record.snapshots.push(gate.getSnapshot()));

  const container = document.createElement("div");
  container.id = "update-harness";
  document.body.append(container);
  createRoot(container).render(
    <I18nextProvider i18n={createI18n("en", resources)}>
      <VersionGateProvider gate={gate}>
        <UpdateScreen />
      </VersionGateProvider>
    </I18nextProvider>,
  );
  return record;
}
