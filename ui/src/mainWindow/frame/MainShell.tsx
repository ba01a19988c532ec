import { type ReactNode, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import type { AuthController } from "../../account/authController";
import { onAccountClaim, onSignedOut, SessionProvider, useAuth, type User } from "../../account/session";
import { SignedOutView } from "../../account/SignedOutView";
import { mainClient } from "../../account/clients";
import type { DictationController } from "../../dictation/controller";
import { useDictationAlerts } from "../../dictation/useDictationAlerts";
import { historyStore } from "../../history/mainHistory";
import { type MainWindowHotkeys, useMainWindowHotkeys } from "../../hotkeyCapture/useHotkeyControls";
import { useTranslation } from "../../i18n/useTranslation";
import { taigiVoiceEnabled } from "../../profiles/voiceUsage";
import { type SettingsHandle, useSettings } from "../../settings/useSettings";
import { DragStrip } from "../DragStrip";
import { AccountMenu } from "../pages/accountMenu/AccountMenu";
import { accountMenuInputs } from "../pages/accountMenu/menuInputs";
import { usePermissionStatuses } from "../pages/settings/permissionStatuses";
import { type SettingsPageServices, SettingsPageProvider } from "../pages/settings/settingsPageContext";
import { followDepartures, forgetDepartedAccount, forgetOtherAccounts } from "./accountDeparture";
import { AppFrame } from "./AppFrame";
import { isTeamItemShown, type PageId } from "./pageTable";
import { type SignedInDictation, usePageDictation, useSignedInDictation } from "./signedInDictation";
import { signedInPageTable } from "./signedInPages";

// The web view's own right-click menu has nothing to offer here.
function useNoContextMenu() {
  useEffect(() => {
    const cancel = (event: Event) => event.preventDefault();
    window.addEventListener("contextmenu", cancel, { capture: true });
    return () => window.removeEventListener("contextmenu", cancel, { capture: true });
  }, []);
}

// A signed-out user's dictations must not stay on this computer, and no account is ever shown
// another's: the history is erased before a different account is signed in.
function useHistoryKeptForItsAccount() {
  useEffect(() => onSignedOut(() => historyStore.clearAllHistory()), []);
  useEffect(
    () => onAccountClaim((user, { resumed }) => historyStore.claimFor(String(user.id), { adoptUnowned: resumed })),
    [],
  );
}

// Whatever the page still holds of an account once it has left goes at once, before anyone can
// sign in again; and before an account is shown, what the page kept of any other one goes.
function useNothingOfOneAccountForTheNext(auth: AuthController) {
  useEffect(() => followDepartures(auth, () => void forgetDepartedAccount()), [auth]);
  useEffect(() => onAccountClaim((user, claim) => forgetOtherAccounts(user.id, claim)), []);
}

// The page shown: kept by the shell screen, which outlives the signed-in frame, so that signing
// out and back in returns to it; a new start begins on the overview.
interface PageSelection {
  page: PageId;
  select: (page: PageId) => void;
}

interface SignedInFrameProps {
  controller: DictationController;
  user: User;
  auth: AuthController;
  settings: SettingsHandle;
  updateIndicator?: ReactNode;
  selection: PageSelection;
}

function SignedInFrame({ controller, user, auth, settings, updateIndicator, selection }: SignedInFrameProps) {
  // The hotkey controls live as long as the frame: a capture reports to the dictation.
  const hotkeys = useMainWindowHotkeys(settings.settings, settings.updateSettings);
  const capturing = useRef(hotkeys.capturing);
  capturing.current = hotkeys.capturing;
  const dictation = useSignedInDictation(controller, {
    userId: user.id,
    token: () => auth.getState().token,
    settings: () => settings.settings,
    updateSettings: settings.updateSettings,
    forceLogout: auth.forceLogout,
    isCapturingHotkey: () => capturing.current,
  });
  if (!dictation) return null;
  return (
    <SignedInPages
      controller={controller}
      user={user}
      auth={auth}
      settings={settings}
      hotkeys={hotkeys}
      dictation={dictation}
      updateIndicator={updateIndicator}
      selection={selection}
    />
  );
}

interface SignedInPagesProps extends SignedInFrameProps {
  hotkeys: MainWindowHotkeys;
  dictation: SignedInDictation;
}

function SignedInPages({ controller, user, auth, settings, hotkeys, dictation, updateIndicator, selection }: SignedInPagesProps) {
  const { t } = useTranslation();
  const { accountData } = dictation;
  const pages = useMemo(() => signedInPageTable(mainClient, accountData), [accountData]);
  const permissions = usePermissionStatuses();
  const usage = useSyncExternalStore(accountData.voiceUsage.subscribe, accountData.voiceUsage.getSnapshot);
  const contexts = useSyncExternalStore(accountData.contexts.subscribe, accountData.contexts.getSnapshot);
  const dictionaries = useSyncExternalStore(accountData.dictionaries.subscribe, accountData.dictionaries.getSnapshot);
  const dictationAlerts = useDictationAlerts(controller);
  const lastTranscription = useSyncExternalStore(
    (listener) => controller.onChange(listener),
    () => controller.lastTranscriptionText,
  );
  const services: SettingsPageServices = {
    settings: settings.settings,
    updateSettings: settings.updateSettings,
    hotkeys,
    permissions,
    allowUsageLogging: user.allowUsageLogging,
    setAllowUsageLogging: auth.setAllowUsageLogging,
    taigiVoiceEnabled: taigiVoiceEnabled(usage.record),
    lastTranscription,
    // A microphone the user picks is announced again should it go missing.
    onMicrophoneChosen: (change) => {
      if (change.source === "user") controller.microphoneSelectionChanged();
    },
  };
  const menu = accountMenuInputs({ user, signOut: auth.logout }, contexts, accountData.contexts.selectContext, t);
  return (
    <SettingsPageProvider value={services}>
      <AppFrame
        pages={pages}
        teamItemShown={isTeamItemShown(contexts.activeContext)}
        selected={selection.page}
        onSelect={selection.select}
        updateIndicator={updateIndicator}
        accountMenu={<AccountMenu {...menu} />}
        alerts={[...dictationAlerts, settings.error, dictionaries.error]}
      />
    </SettingsPageProvider>
  );
}

function ShellScreen({ updateIndicator }: { updateIndicator?: ReactNode }) {
  const { status, user, controller } = useAuth();
  const settings = useSettings();
  // The dictation listens for the page's whole life, signed in or not.
  const pageDictation = usePageDictation({ settings: () => settings.settings, updateSettings: settings.updateSettings });
  const [page, select] = useState<PageId>("overview");
  const selection = useMemo(() => ({ page, select }), [page]);
  useNoContextMenu();
  useHistoryKeptForItsAccount();
  useNothingOfOneAccountForTheNext(controller);
  return (
    <>
      <DragStrip />
      {status === "authenticated" && user ? (
        pageDictation && (
          <SignedInFrame
            controller={pageDictation.controller}
            user={user}
            auth={controller}
            settings={settings}
            updateIndicator={updateIndicator}
            selection={selection}
          />
        )
      ) : (
        <SignedOutView />
      )}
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
