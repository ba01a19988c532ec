import { useTranslation } from "react-i18next";

import { DragStrip } from "./DragStrip";

export function LoadingScreen() {
  const { t } = useTranslation();
  return (
    <div className="mw-loading">
      <DragStrip />
      <h1 className="mw-loading-title">{t("common:productName")}</h1>
      <p className="mw-loading-text">{t("desktop:root.checkingPermissions")}</p>
    </div>
  );
}
