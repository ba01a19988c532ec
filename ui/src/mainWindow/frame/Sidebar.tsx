import type { ReactNode } from "react";

import { useTranslation } from "../../i18n/useTranslation";
import { NavItem } from "../../kit";
import { navEntriesFor, type PageId } from "./pageTable";

// Drawn by the build with the application icon's code and served with the pages.
const PRODUCT_MARK_URL = "/assets/zarn-voice-mark.png";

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
      {/* The logo: the product mark, drawn by the program's own icon code at build time, with the
          product name set beside it. The picture carries the name for assistive technology. */}
      <div className="fr-brand">
        <img className="fr-brand-mark" src={PRODUCT_MARK_URL} alt={t("common:productName")} />
        <span aria-hidden="true">{t("common:productName")}</span>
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
