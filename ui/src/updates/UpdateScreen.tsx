// The screen the main window shows while this version is blocked, the required update is
// being installed, or it waits for a restart. It renders the version gate and has one action.
import { useId } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { Button } from "../kit";
import { displayVersion, updateScreenText } from "./updateScreenText";
import { useVersionGate, type VersionGateView } from "./useVersionGate";
import "./updates.css";

export function UpdateScreen() {
  return <UpdateScreenView gate={useVersionGate()} />;
}

export function UpdateScreenView({ gate }: { gate: VersionGateView }) {
  const { t } = useTranslation();
  const headingId = useId();
  const text = updateScreenText(gate, t);
  const minimum = gate.policy?.minimumSupportedVersion ?? null;

  return (
    <div className="up-backdrop" role="alertdialog" aria-modal="true" aria-labelledby={headingId}>
      <div className="up-card">
        <div className="up-mark" aria-hidden="true">
          <svg viewBox="0 0 24 24" width="22" height="22">
            <path d="M12 19V5M5 12l7-7 7 7" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
          </svg>
        </div>
        <h1 id={headingId} className="up-heading">
          {text.heading}
        </h1>
        <p className="up-lead">{text.lead}</p>

        <dl className="up-versions">
          <div className="up-row">
            <dt>{t("desktop:update.currentVersionRowLabel")}</dt>
            <dd>{displayVersion(gate.currentVersion)}</dd>
          </div>
          {minimum && (
            <div className="up-row" data-emphasis="true">
              <dt>{t("desktop:update.minimumVersionRowLabel")}</dt>
              <dd>{displayVersion(minimum)}</dd>
            </div>
          )}
          {text.latestVersion && (
            <div className="up-row">
              <dt>{t("desktop:update.latestVersionRowLabel")}</dt>
              <dd>{displayVersion(text.latestVersion)}</dd>
            </div>
          )}
        </dl>

        {text.releaseNotes.length > 0 && (
          <section className="up-notes">
            <h2 className="up-notes-title">
              {t("desktop:update.releaseNotesVersionTitle", {
                version: text.latestVersion ? displayVersion(text.latestVersion) : "",
              })}
            </h2>
            <ul>
              {text.releaseNotes.map((note, index) => (
                <li key={index}>{note}</li>
              ))}
            </ul>
          </section>
        )}

        {text.updating && (
          <div
            className="up-progress"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={text.percent}
          >
            <div className="up-progress-fill" style={{ width: `${text.percent}%` }} />
          </div>
        )}
        <p className="up-status" role="status" data-kind={text.updating ? "progress" : "problem"}>
          {text.status}
        </p>

        {text.ready ? (
          <Button className="up-action" onClick={() => void gate.restartApp()}>
            {t("desktop:update.restartNowButton")}
          </Button>
        ) : (
          <Button className="up-action" disabled={text.updating} onClick={() => void gate.startUpdate()}>
            {t("desktop:update.updateNowButton")}
          </Button>
        )}
      </div>
    </div>
  );
}
