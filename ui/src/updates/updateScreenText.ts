// What the update screen says, worked out from the gate on every change.
import type { VersionGateSnapshot } from "./versionGate";

type Translate = (key: string, values?: Record<string, unknown>) => string;

export interface UpdateScreenText {
  ready: boolean;
  updating: boolean;
  heading: string;
  lead: string;
  latestVersion: string | null;
  releaseNotes: string[];
  percent: number;
  status: string;
}

// Shown with one leading "v", whether or not the version came with it.
export function displayVersion(version: string): string {
  return version.startsWith("v") ? version : `v${version}`;
}

// One note per line; a leading "-" or "*" bullet and the blanks after it are dropped.
export function releaseNoteLines(notes: string | null | undefined): string[] {
  if (!notes) return [];
  return notes
    .split(/\r?\n/)
    .map((line) => line.replace(/^[-*]\s*/, "").trim())
    .filter((line) => line !== "");
}

export function updateScreenText(gate: VersionGateSnapshot, t: Translate): UpdateScreenText {
  const { policy, persistedAttempt: attempt } = gate;
  const ready = gate.state === "ready_to_restart";
  const updating = gate.state === "updating";
  const installedVersion = attempt?.phase === "installed" ? attempt.version : null;
  const lastFailure = attempt?.phase === "error" ? attempt.message : null;

  const heading = ready ? t("desktop:update.restartHeading") : policy?.title || t("desktop:update.defaultHeading");
  let lead: string;
  if (ready) {
    lead = installedVersion
      ? t("desktop:update.installedRestartMessage", { version: installedVersion.replace(/^v/, "") })
      : t("desktop:update.installedGenericRestartMessage");
  } else {
    lead = policy?.message || t("desktop:update.requiredMessage");
  }
  const problem = lastFailure
    ? t("desktop:updater.lastAttemptFailed", { error: lastFailure })
    : (gate.updaterError ?? gate.error ?? "");
  let status = "";
  if (updating) status = t("desktop:update.downloadingLabel");
  else if (!ready && problem !== lead) status = problem;

  const progress = gate.progress;
  const percent = progress && progress.total ? Math.round((progress.downloaded / progress.total) * 100) : 0;

  return {
    ready,
    updating,
    heading,
    lead,
    latestVersion: policy?.latestVersion ?? policy?.recommendedVersion ?? null,
    releaseNotes: releaseNoteLines(policy?.releaseNotes),
    percent,
    status,
  };
}
