import { useTranslation } from "../../i18n/useTranslation";
import { Button, StatusTag } from "../../kit";
import type { PermissionSnapshot } from "../../mainWindow/gates";
import type { PermissionKind } from "../../native/commands";
import { currentPlatform, takesWindowsBranch } from "../../platform";
import { microphonePlaceHintKey } from "../../platformHints";
import type { RestartPermission } from "../permissionTracker";
import { CheckIcon, ShieldIcon, StepHeader } from "./parts";

export interface PermissionsStepProps {
  snapshot: PermissionSnapshot | null;
  pending: boolean;
  restartPermission: RestartPermission | null;
  keyName: string;
  onOpenSettings: (permission: PermissionKind) => void;
  onRestartApp: () => void;
  onDismissRestartPrompt: () => void;
}

interface Row {
  permission: PermissionKind;
  title: string;
  description: string;
  hint: string | null;
}

export function PermissionsStep(props: PermissionsStepProps) {
  const { t } = useTranslation();
  const appName = t("common:productName");
  // Only the microphone can be missing where the accessibility permission does not exist.
  const microphoneOnly = takesWindowsBranch();
  const microphoneHint = microphonePlaceHintKey(currentPlatform());
  const rows: Row[] = [
    {
      permission: "microphone",
      title: t("desktop:wizard.permMicTitle"),
      description: t("desktop:wizard.permMicDesc"),
      hint: microphoneHint && t(microphoneHint),
    },
  ];
  if (!microphoneOnly) {
    rows.push({
      permission: "accessibility",
      title: t("desktop:wizard.permAxTitle"),
      description: t("desktop:wizard.permAxDesc"),
      hint: t("desktop:permissions.accessibilityHint"),
    });
  }
  const granted = (permission: PermissionKind) => props.snapshot?.[permission] === "authorized";
  const grantedCount = rows.filter((row) => granted(row.permission)).length;
  return (
    <>
      <StepHeader
        eyebrow={t("desktop:wizard.permEyebrow")}
        title={t(microphoneOnly ? "desktop:wizard.permTitleWindows" : "desktop:wizard.permTitle")}
        lead={t(microphoneOnly ? "desktop:wizard.permLeadWindows" : "desktop:wizard.permLead", { appName })}
      />
      <p className="wz-privacy">
        <ShieldIcon />
        <span>{t("desktop:wizard.permPrivacy", { key: props.keyName })}</span>
      </p>
      <p className="wz-granted">
        <span>{t("desktop:wizard.permGrantedLabel")}</span>{" "}
        <span className="wz-granted-count">
          {t(microphoneOnly ? "desktop:wizard.permGrantedCountWindows" : "desktop:wizard.permGrantedCount", {
            count: grantedCount,
          })}
        </span>
      </p>
      <ol className="wz-permissions">
        {rows.map((row, index) => (
          <li key={row.permission} className="wz-permission" data-granted={granted(row.permission) || undefined}>
            <span className="wz-permission-number">
              {String(index + 1).padStart(2, "0")}
              {granted(row.permission) && <CheckIcon />}
            </span>
            <div className="wz-permission-text">
              <strong>{row.title}</strong>
              <span>{row.description}</span>
            </div>
            <div className="wz-permission-state">
              <StatusTag>
                {t(granted(row.permission) ? "desktop:permissions.grantedStatus" : "desktop:permissions.notGrantedStatus")}
              </StatusTag>
              {!granted(row.permission) && (
                <>
                  <Button kind="secondary" size="sm" disabled={props.pending} onClick={() => props.onOpenSettings(row.permission)}>
                    {t("desktop:permissions.openSettingsButton")}
                  </Button>
                  {row.hint && <span className="wz-hint">{row.hint}</span>}
                </>
              )}
            </div>
          </li>
        ))}
      </ol>
      {props.restartPermission && (
        <div className="wz-banner" role="status">
          {/* The microphone is the only permission that asks for a restart. */}
          <p>{t("desktop:permissions.restartForMicrophoneMessage")}</p>
          <div className="wz-banner-actions">
            <Button size="sm" disabled={props.pending} onClick={props.onRestartApp}>
              {t("desktop:permissions.restartAppButton")}
            </Button>
            <Button kind="secondary" size="sm" disabled={props.pending} onClick={props.onDismissRestartPrompt}>
              {t("desktop:permissions.continueSetupButton")}
            </Button>
          </div>
        </div>
      )}
    </>
  );
}
