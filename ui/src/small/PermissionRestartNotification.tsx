import { useState } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { hidePermissionRestartNotification, restartApp } from "../native/commands";
import { useNativeEvent, useWindowEvent } from "../native/useNativeEvent";
import { SmallWindowPage } from "./SmallWindowPage";

function permissionOf(value: unknown): string | null {
  const permission = (value as { permission?: unknown } | null | undefined)?.permission;
  return typeof permission === "string" ? permission : null;
}

const ignore = () => undefined;

export function PermissionRestartNotification() {
  const { t } = useTranslation();
  const [permission, setPermission] = useState<string | null>(null);

  const show = (value: unknown) => {
    const next = permissionOf(value);
    if (next !== null) setPermission(next);
  };
  const hide = () => setPermission(null);
  useNativeEvent("permission-restart-notification-show", show);
  useWindowEvent("zarn-permission-restart-notification-show", show);
  useNativeEvent("permission-restart-notification-hide", hide);
  useWindowEvent("zarn-permission-restart-notification-hide", hide);

  if (permission === null) return <SmallWindowPage>{null}</SmallWindowPage>;
  const microphone = permission === "microphone";
  return (
    <SmallWindowPage>
      <div className="sw-pill sw-notice sw-permission" role="status" aria-label={t("desktop:notification.permissionRestartAriaLabel")}>
        <span className="sw-lines">
          <strong className="sw-text">
            {microphone ? t("desktop:notification.microphoneReadyTitle") : t("desktop:notification.permissionChangeTitle")}
          </strong>
          <span className="sw-text">
            {microphone
              ? t("desktop:permissions.restartForMicrophoneMessage")
              : t("desktop:permissions.restartForPermissionMessage")}
          </span>
        </span>
        <span className="sw-actions">
          {/* The native side answers with the hide event, which clears this page. */}
          <button type="button" className="sw-button" onClick={() => hidePermissionRestartNotification().catch(ignore)}>
            {t("desktop:notification.laterButton")}
          </button>
          <button type="button" className="sw-button" data-primary="true" onClick={() => restartApp().catch(ignore)}>
            {t("desktop:permissions.restartAppButton")}
          </button>
        </span>
      </div>
    </SmallWindowPage>
  );
}
