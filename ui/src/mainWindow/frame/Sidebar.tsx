import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { NavItem } from "../../kit";
import { navEntriesFor, type PageId } from "./pageTable";

export interface SidebarProps {
  page: PageId;
  onSelect: (page: PageId) => void;
  teamItemShown: boolean;
  updateIndicator?: ReactNode;
  accountMenu?: ReactNode;
}

export function Sidebar({ page, onSelect, teamItemShown, updateIndicator, accountMenu }: SidebarProps) {
  const { t } = useTranslation();
  return (
    <aside className="fr-sidebar" aria-label={t("desktop:sidebar.ariaLabel")}>
      {/* Under the window's drag strip, so the top of the sidebar moves the window too. */}
      <div className="fr-sidebar-spacer" />
      <div className="fr-brand" role="img" aria-label={t("common:productName")}>
        {t("common:productName")}
      </div>
      <nav className="fr-nav" aria-label={t("desktop:sidebar.navAriaLabel")}>
        {navEntriesFor(teamItemShown).map((entry) => (
          <NavItem
            key={entry.id}
            label={t(entry.labelKey)}
            hint={t(entry.hintKey)}
            current={entry.id === page}
            onSelect={() => onSelect(entry.id)}
          />
        ))}
      </nav>
      <div className="fr-sidebar-foot">
        {updateIndicator}
        {accountMenu}
      </div>
    </aside>
  );
}
