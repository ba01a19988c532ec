// The self-update and process-control services as the updater flow calls them.
import { invoke, listen } from "../native/bridge";
import { processControl } from "../native/services";

export interface NativeUpdateInfo {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface NativeUpdater {
  check(): Promise<NativeUpdateInfo | null>;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

export const bridgeUpdater: NativeUpdater = {
  check: () => invoke<NativeUpdateInfo | null>("plugin:updater|check"),
  async downloadAndInstall(onEvent) {
    // Each download reports on an event of its own, attached before the download starts.
    const channel = `updater-download-${crypto.randomUUID()}`;
    const unlisten = await listen<DownloadEvent>(channel, (message) => onEvent(message.payload));
    try {
      await invoke<null>("plugin:updater|download_and_install", { channel });
    } finally {
      try {
        await unlisten();
      } catch (error) {
        console.warn("Failed to detach the update progress listener", error);
      }
    }
  },
  restart: async () => {
    await processControl.restart();
  },
};
