import { useTranslation } from "../../../i18n/useTranslation";
import { Button, SettingRow, StatusTag } from "../../../kit";
import type { PermissionKind } from "../../../native/commands";
import type { PermissionsHandle } from "./permissionStatuses";

export interface PermissionRowProps {
  permission: PermissionKind;
  title: string;
  description: string;
  // Where the system keeps the permission; none on desktops without such a place.
  hint: string | null;
  granted: boolean;
  handle: Pick<PermissionsHandle, "request" | "openSettings">;
}

export function PermissionRow({ permission, title, description, hint, granted, handle }: PermissionRowProps) {
  const { t } = useTranslation("desktop");
  return (
    <SettingRow
      label={title}
      description={hint ? `${description} ${hint}` : description}
      control={
        <span className="settings-permission-control">
          <StatusTag>{granted ? t("desktop:permissions.grantedStatus") : t("desktop:permissions.notGrantedStatus")}</StatusTag>
          {!granted && (
            <>
              <Button size="sm" onClick={() => void handle.request(permission)}>
                {t("desktop:permissions.requestButton")}
              </Button>
              <Button kind="secondary" size="sm" onClick={() => void handle.openSettings(permission)}>
                {t("desktop:permissions.openSettingsButton")}
              </Button>
            </>
          )}
        </span>
      }
    />
  );
}
