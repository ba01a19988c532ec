// The shell's update indicator: a pill offering the newer version, with its download progress,
// that restarts into it once installed.
import { useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import { displayVersion } from "./updateScreenText";
import { indicatorTarget, runIndicatorAction } from "./updateIndicator";
import type { Updater } from "./updater";
import type { VersionPolicy } from "./versionPolicy";
import "./updates.css";

export interface UpdateIndicatorProps {
  // The dictation controller's updater instance.
  updater: Updater;
  policy: VersionPolicy | null;
  currentVersion: string;
}

export function UpdateIndicator({ updater, policy, currentVersion }: UpdateIndicatorProps) {
  const { t } = useTranslation();
  const state = useSyncExternalStore(updater.subscribe, updater.getState);
  const target = indicatorTarget(policy, state, currentVersion);
  if (!target) return null;

  const downloading = state.status === "downloading";
  const percent = state.progress?.total ? Math.round((state.progress.downloaded / state.progress.total) * 100) : 0;
  let title = t("desktop:updater.pillAvailableTitle");
  if (state.status === "ready") title = t("desktop:updater.pillReadyTitle");
  else if (downloading) title = t("desktop:updater.downloadingProgress", { percent });
  else if (state.status === "checking") title = t("desktop:updater.checkingLabel");

  return (
    <button
      type="button"
      className="up-pill"
      data-status={state.status}
      disabled={downloading || state.status === "checking"}
      title={state.error ? t("desktop:updater.updateFailed", { error: state.error }) : undefined}
      onClick={() => {
        runIndicatorAction(updater).catch((error: unknown) => console.warn("Update from the indicator failed", error));
      }}
    >
      <span className="up-pill-title">{title}</span>
      <span className="up-pill-versions">
        {t("desktop:updater.pillVersionTransition", {
          current: displayVersion(currentVersion).slice(1),
          latest: displayVersion(target).slice(1),
        })}
      </span>
    </button>
  );
}
