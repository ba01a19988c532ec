import { type ReactNode, useEffect } from "react";

import type { AuthController } from "../../account/authController";
import { onSignedOut, SessionProvider, useAuth, type User } from "../../account/session";
import { SignedOutView } from "../../account/SignedOutView";
import { historyStore } from "../../history/mainHistory";
import { type SettingsHandle, useSettings } from "../../settings/useSettings";
import { DragStrip } from "../DragStrip";
import { OverviewPage } from "../pages/overview/OverviewPage";
import { AccountSummary } from "./AccountSummary";
import { AppFrame } from "./AppFrame";
import type { PageTable } from "./pageTable";
import { useSignedInDictation } from "./signedInDictation";

const pages: PageTable = { overview: OverviewPage };

// The web view's own right-click menu has nothing to offer here.
function useNoContextMenu() {
  useEffect(() => {
    const cancel = (event: Event) => event.preventDefault();
    window.addEventListener("contextmenu", cancel, { capture: true });
    return () => window.removeEventListener("contextmenu", cancel, { capture: true });
  }, []);
}

// A signed-out user's dictations must not stay on this computer.
function useHistoryErasedOnSignOut() {
  useEffect(() => onSignedOut(() => historyStore.clearAllHistory()), []);
}

interface SignedInFrameProps {
  user: User;
  auth: AuthController;
  settings: SettingsHandle;
  updateIndicator?: ReactNode;
}

function SignedInFrame({ user, auth, settings, updateIndicator }: SignedInFrameProps) {
  useSignedInDictation({
    userId: user.id,
    token: () => auth.getState().token,
    settings: () => settings.settings,
    updateSettings: settings.updateSettings,
    forceLogout: auth.forceLogout,
  });
  return (
    <AppFrame
      pages={pages}
      teamItemShown={false}
      updateIndicator={updateIndicator}
      accountMenu={<AccountSummary email={user.email} onSignOut={() => void auth.logout()} />}
      alerts={[settings.error]}
    />
  );
}

function ShellScreen({ updateIndicator }: { updateIndicator?: ReactNode }) {
  const { status, user, controller } = useAuth();
  const settings = useSettings();
  useNoContextMenu();
  useHistoryErasedOnSignOut();
  return (
    <>
      <DragStrip />
      {status === "authenticated" && user ? (
        <SignedInFrame user={user} auth={controller} settings={settings} updateIndicator={updateIndicator} />
      )  : <SignedOutView />}
    </>
  );
}

// The main view behind the gates: the signed-out view until a session is in place, then the
// signed-in frame.
// The update indicator comes from the window's version gate.
export function MainShell({ updateIndicator }: { updateIndicator?: ReactNode }) {
  return (
    <SessionProvider>
      <ShellScreen updateIndicator={updateIndicator} />
    </SessionProvider>
  );
}
