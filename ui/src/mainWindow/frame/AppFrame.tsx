import { type ReactNode, useEffect } from "react";

import { MainAlert } from "./MainAlert";
import { PageBoundary } from "./PageBoundary";
import { NAV_ENTRIES, type PageId, type PageTable, reachablePage } from "./pageTable";
import { PagePlaceholder } from "./PagePlaceholder";
import { Sidebar } from "./Sidebar";
import "./frame.css";

export interface AppFrameProps {
  pages: PageTable;
  teamItemShown: boolean;
  updateIndicator?: ReactNode;
  accountMenu?: ReactNode;
  // The errors the main alert may show, first present wins.
  alerts?: readonly (string | null | undefined)[];
  // The page chosen last: held by the shell, so that it outlives this frame across a sign-out.
  selected: PageId;
  onSelect: (page: PageId) => void;
}

// The signed-in frame: the sidebar and, beside it, only the selected page (pages not shown
// are unmounted, so their local state starts afresh) with the main alert under it. A page
// that fails shows its error in its place; the frame and the dictation go on.
export function AppFrame({ pages, teamItemShown, updateIndicator, accountMenu, alerts = [], selected, onSelect }: AppFrameProps) {
  const page = reachablePage(selected, teamItemShown);
  useEffect(() => {
    if (page !== selected) onSelect(page);
  }, [page, selected, onSelect]);

  const Page = pages[page];
  const entry = NAV_ENTRIES.find((item) => item.id === page);
  return (
    <div className="fr-grid">
      <Sidebar
        page={page}
        onSelect={onSelect}
        teamItemShown={teamItemShown}
        updateIndicator={updateIndicator}
        accountMenu={accountMenu}
      />
      <main className="fr-main">
        <div className={page === "dictionary" ? "fr-content fr-content-narrow" : "fr-content"}>
          {Page ? (
            // Keyed by the page: a fault stays with the page it happened in.
            <PageBoundary key={page} titleKey={entry?.labelKey ?? ""}>
              <Page />
            </PageBoundary>
          ) : (
            <PagePlaceholder titleKey={entry?.labelKey ?? ""} />
          )}
        </div>
        <MainAlert messages={alerts} />
      </main>
    </div>
  );
}
