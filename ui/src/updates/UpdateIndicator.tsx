// The shell's update indicator: a pill offering the newer version that downloads it and,
// once installed, restarts into it.
import { useState, useSyncExternalStore } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { displayVersion } from "./updateScreenText";
import { createIndicatorControl, indicatorView } from "./updateIndicator";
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
  const [control] = useState(() => createIndicatorControl(updater));
  const restarting = useSyncExternalStore(control.subscribe, control.isRestarting);
  const view = indicatorView(policy, state, currentVersion, restarting);
  if (!view) return null;

  const title = t(view.titleKey);
  const versions = t("desktop:updater.pillVersionTransition", {
    current: displayVersion(currentVersion).slice(1),
    latest: displayVersion(view.target).slice(1),
  });
  return (
    <button
      type="button"
      className="up-pill"
      data-status={state.status}
      data-busy={view.busy || undefined}
      aria-label={`${title} ${versions}`}
      disabled={view.busy || restarting}
      title={state.error ? t("desktop:updater.updateFailed", { error: state.error }) : undefined}
      onClick={() => {
        control.click(policy, currentVersion).catch((error: unknown) => console.warn("Update from the indicator failed", error));
      }}
    >
      <svg className="up-pill-icon" viewBox="0 0 16 16" aria-hidden="true">
        <circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
        <path d="M8 4.5v6M5.5 8.2 8 10.7l2.5-2.5" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
      <span className="up-pill-text">
        <span className="up-pill-title">{title}</span>
        <span className="up-pill-versions">{versions}</span>
      </span>
    </button>
  );
}
