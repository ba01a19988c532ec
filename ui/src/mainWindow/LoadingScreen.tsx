import { useTranslation } from "../i18n/useTranslation";
import { DragStrip } from "./DragStrip";

// The product name and what the window waits for, centred on the whole window. Its look is in
// the page's document (ui/index.html), which draws the same heading before any script runs.
export function LoadingScreen({ textKey = "desktop:root.checkingPermissions" }: { textKey?: string }) {
  const { t } = useTranslation();
  return (
    <div className="mw-loading">
      <DragStrip />
      <h1 className="mw-loading-title">{t("common:productName")}</h1>
      <p className="mw-loading-text">{t(textKey)}</p>
    </div>
  );
}
