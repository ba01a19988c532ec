import { useTranslation } from "react-i18next";

import { Button } from "../../kit";

// What the account-menu slot holds until the account menu itself is built: who is signed in
// and the way out.
export function AccountSummary({ email, onSignOut }: { email: string; onSignOut: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="fr-account" aria-label={t("desktop:sidebar.accountMenuLabel")}>
      <span className="fr-account-email" title={email}>
        {email}
      </span>
      <Button kind="secondary" size="sm" onClick={onSignOut}>
        {t("desktop:auth.signOutButton")}
      </Button>
    </div>
  );
}
