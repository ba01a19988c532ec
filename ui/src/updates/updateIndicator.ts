// The signed-in shell's update indicator: which version it offers and what a click does.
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

// Ready: restart. Found: download and install. Otherwise check first and install what it finds.
export async function runIndicatorAction(updater: Updater): Promise<void> {
  const { status } = updater.getState();
  if (status === "ready") {
    await updater.restartApp();
    return;
  }
  if (status === "available") {
    await updater.downloadAndInstall();
    return;
  }
  if (await updater.checkForUpdates()) await updater.downloadAndInstall();
}
