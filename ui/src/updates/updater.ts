// The updater flow over the self-update service: check, download and install with progress,
// the persisted attempt, and restart. Plain state with subscribers; each holder (the version
// gate, the dictation controller's shell) creates its own instance.
import { failureText } from "./errorText";
import type { DownloadEvent, NativeUpdater } from "./nativeUpdater";
import { readUpdateAttempt, type UpdateAttempt, writeUpdateAttempt } from "./updateAttempt";

export type UpdaterStatus = "idle" | "checking" | "available" | "downloading" | "ready" | "error";

export interface UpdateInfo {
  version: string;
  body: string | null;
}

export interface UpdaterState {
  status: UpdaterStatus;
  updateInfo: UpdateInfo | null;
  progress: { downloaded: number; total: number | null } | null;
  error: string | null;
  persistedAttempt: UpdateAttempt | null;
}

export interface Updater {
  getState(): UpdaterState;
  subscribe(listener: () => void): () => void;
  checkForUpdates(): Promise<UpdateInfo | null>;
  // Rejects with the failure's message after recording it.
  downloadAndInstall(): Promise<void>;
  restartApp(): Promise<void>;
}

export interface UpdaterDeps {
  native: NativeUpdater;
  storage: Storage;
  now?: () => Date;
}

export function createUpdater({ native, storage, now = () => new Date() }: UpdaterDeps): Updater {
  let state: UpdaterState = {
    status: "idle",
    updateInfo: null,
    progress: null,
    error: null,
    persistedAttempt: readUpdateAttempt(storage),
  };
  const listeners = new Set<() => void>();
  let checked = false;

  const set = (change: Partial<UpdaterState>) => {
    state = { ...state, ...change };
    for (const listener of [...listeners]) listener();
  };
  const persist = (attempt: Omit<UpdateAttempt, "updatedAt">) => {
    const record = { ...attempt, updatedAt: now().toISOString() };
    writeUpdateAttempt(storage, record);
    set({ persistedAttempt: record });
  };
  const onDownloadEvent = (event: DownloadEvent) => {
    const progress = state.progress ?? { downloaded: 0, total: null };
    if (event.event === "Started") {
      set({ progress: { downloaded: 0, total: event.data.contentLength ?? null } });
    } else if (event.event === "Progress") {
      set({ progress: { ...progress, downloaded: progress.downloaded + event.data.chunkLength } });
    } else if (event.event === "Finished") {
      set({ progress: null });
    }
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async checkForUpdates() {
      set({ status: "checking", error: null });
      try {
        const found = await native.check();
        if (!found) {
          checked = false;
          set({ status: "idle", updateInfo: null });
          return null;
        }
        checked = true;
        const updateInfo = { version: found.version, body: found.body ?? null };
        set({ status: "available", updateInfo });
        return updateInfo;
      } catch (reason) {
        set({ status: "error", error: failureText(reason) ?? "Update check failed" });
        return null;
      }
    },
    async downloadAndInstall() {
      const info = state.updateInfo;
      if (!checked || !info) throw new Error("No update to install: check for updates first");
      set({ status: "downloading", progress: { downloaded: 0, total: null }, error: null });
      persist({ version: info.version, phase: "downloading", message: null });
      try {
        await native.downloadAndInstall(onDownloadEvent);
      } catch (reason) {
        const message = failureText(reason) ?? "Download failed";
        persist({ version: info.version, phase: "error", message });
        set({ status: "error", error: message, progress: null });
        throw new Error(message);
      }
      persist({ version: info.version, phase: "installed", message: null });
      set({ status: "ready", progress: null });
    },
    restartApp: () => native.restart(),
  };
}
