import { useTranslation } from "../../i18n/useTranslation";
import { PageHeader } from "../../kit";

// Shown for a page whose module is not part of this build yet.
export function PagePlaceholder({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return (
    <div className="fr-page">
      <PageHeader title={t(titleKey)} />
      <p className="fr-placeholder">{t("desktop:frame.pageComingSoon")}</p>
    </div>
  );
}
