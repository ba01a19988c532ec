import { useTranslation } from "react-i18next";

// Stands in for the update screen and the onboarding, which are not part of this build yet.
export function WelcomePlaceholder() {
  const { t } = useTranslation();
  return (
    <div className="mw-loading">
      <h1 className="mw-loading-title">{t("common:productName")}</h1>
      <p className="mw-loading-text">{t("desktop:app.tagline")}</p>
    </div>
  );
}
