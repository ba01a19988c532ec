import { useEffect } from "react";

import { SessionProvider, useAuth } from "../../account/session";
import { SignedOutView } from "../../account/SignedOutView";
import { useSettings } from "../../settings/useSettings";
import { DragStrip } from "../DragStrip";
import { OverviewPage } from "../pages/overview/OverviewPage";
import { AccountSummary } from "./AccountSummary";
import { AppFrame } from "./AppFrame";
import type { PageTable } from "./pageTable";

const pages: PageTable = { overview: OverviewPage };

// The web view's own right-click menu has nothing to offer here.
function useNoContextMenu() {
  useEffect(() => {
    const cancel = (event: Event) => event.preventDefault();
    window.addEventListener("contextmenu", cancel, { capture: true });
    return () => window.removeEventListener("contextmenu", cancel, { capture: true });
  }, []);
}

function ShellScreen() {
  const { status, user, controller } = useAuth();
  const { error: settingsError } = useSettings();
  useNoContextMenu();
  return (
    <>
      <DragStrip />
      {status === "authenticated" && user ? (
        <AppFrame
          pages={pages}
          teamItemShown={false}
          accountMenu={<AccountSummary email={user.email} onSignOut={() => void controller.logout()} />}
          alerts={[settingsError]}
        />
      ) : (
        <SignedOutView />
      )}
    </>
  );
}

// The main view behind the gates: the signed-out view until a session is in place, then the
// signed-in frame.
export function MainShell() {
  return (
    <SessionProvider>
      <ShellScreen />
    </SessionProvider>
  );
}
