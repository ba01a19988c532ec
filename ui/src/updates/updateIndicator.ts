// The signed-in shell's update indicator: which version it offers, what it shows and what a
// click does.
import type { Updater, UpdaterState } from "./updater";
import type { VersionPolicy } from "./versionPolicy";

function sameVersion(a: string, b: string): boolean {
  return a.replace(/^v/, "") === b.replace(/^v/, "");
}

// The version to offer, or null when the indicator stays hidden.
export function indicatorTarget(
  policy: VersionPolicy | null,
  updater: UpdaterState,
  currentVersion: string,
): string | null {
  const target = policy?.latestVersion ?? policy?.recommendedVersion ?? updater.updateInfo?.version ?? null;
  if (!target || sameVersion(target, currentVersion)) return null;
  return target;
}

export interface IndicatorView {
  target: string;
  // Checking or downloading: the icon pulses and clicks do nothing.
  busy: boolean;
  // Installed, or a restart already asked for.
  ready: boolean;
  titleKey: string;
}

export function indicatorView(
  policy: VersionPolicy | null,
  updater: UpdaterState,
  currentVersion: string,
  restarting: boolean,
): IndicatorView | null {
  const target = indicatorTarget(policy, updater, currentVersion);
  if (!target) return null;
  const busy = updater.status === "checking" || updater.status === "downloading";
  const ready = updater.status === "ready" || restarting;
  let titleKey = "desktop:updater.pillAvailableTitle";
  if (ready) titleKey = "desktop:updater.pillReadyTitle";
  else if (busy) titleKey = "desktop:updater.downloadingLabel";
  return { target, busy, ready, titleKey };
}

export interface IndicatorControl {
  isRestarting(): boolean;
  subscribe(listener: () => void): () => void;
  // Ready: restart. Found: download and install. Otherwise check first and install what it
  // finds. Nothing while hidden, busy or already restarting. Download failures reject (the
  // updater's state reports them too); a failed relaunch is logged and allows another click.
  click(policy: VersionPolicy | null, currentVersion: string): Promise<void>;
}

export function createIndicatorControl(updater: Updater): IndicatorControl {
  // Set before the restart is asked for, so that a second click while the program goes down
  // does not ask again.
  let restarting = false;
  const listeners = new Set<() => void>();
  const mark = (value: boolean) => {
    restarting = value;
    for (const listener of [...listeners]) listener();
  };

  return {
    isRestarting: () => restarting,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async click(policy, currentVersion) {
      const state = updater.getState();
      const view = indicatorView(policy, state, currentVersion, restarting);
      if (!view || view.busy || restarting) return;
      if (state.status === "ready") {
        mark(true);
        try {
          await updater.restartApp();
        } catch (error) {
          console.error("[update-pill] app relaunch failed", error);
          mark(false);
        }
        return;
      }
      if (state.status === "available") {
        await updater.downloadAndInstall();
        return;
      }
      if (await updater.checkForUpdates()) await updater.downloadAndInstall();
    },
  };
}
