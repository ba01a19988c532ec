// Nothing of one account may be seen or reached by the next one signed in on this page. The
// signed-in frame's own state (pages, account data, search fields) goes with the frame, and the
// dictation controller forgets the account's texts when it is signed out; what outlives both is
// ended here: the notice that may still show the account's text, the recording-flow trail, and
// what the page stored of the account (its profiles, its running profile session, its
// organisation context). Per-device settings stay.
import type { AuthState } from "../../account/authController";
import { activeContext } from "../../account/activeContext";
import { clearRecordingFlowEvents } from "../../flow/recordingFlow";
import { forgetCachedPowerProfiles } from "../../profiles/powerProfileCache";
import { clearPowerProfileSession } from "../../profiles/powerProfileSession";
import { clearTranscriptionNotification } from "../../small/transcriptionNotificationClear";

export interface DepartureTargets {
  storage: Storage;
  clearNotification(): Promise<void>;
  clearContext(): void;
  clearFlow(): void;
}

const pageTargets = (): DepartureTargets => ({
  storage: window.localStorage,
  clearNotification: clearTranscriptionNotification,
  clearContext: () => activeContext.clear({ notify: false }),
  clearFlow: clearRecordingFlowEvents,
});

// The account has left (signed out by the user or by the service): everything of it goes. Each
// part is attempted whatever became of the others; failures are logged, never raised.
export async function forgetDepartedAccount(targets: DepartureTargets = pageTargets()): Promise<void> {
  const parts: [string, () => void | Promise<void>][] = [
    ["the notice", () => targets.clearNotification()],
    ["the recording-flow trail", () => targets.clearFlow()],
    ["the organisation context", () => targets.clearContext()],
    ["the profile session", () => clearPowerProfileSession(targets.storage)],
    ["the cached profiles", () => forgetCachedPowerProfiles(targets.storage, null)],
  ];
  await Promise.all(
    parts.map(async ([part, forget]) => {
      try {
        await forget();
      } catch (error) {
        console.error(`auth: sign-out could not clear ${part} of the account`, error);
      }
    }),
  );
}

// Before an account is shown signed in: what the page kept of any other account goes (a session
// refused at the start was never signed out here), and a new sign-in starts in no organisation
// context but the one it picks.
export function forgetOtherAccounts(
  userId: number,
  { resumed }: { resumed: boolean },
  targets: Pick<DepartureTargets, "storage" | "clearContext"> = pageTargets(),
): void {
  forgetCachedPowerProfiles(targets.storage, userId);
  if (!resumed) targets.clearContext();
}

// Calls `departed` each time the state leaves "authenticated"; answers the function that stops.
export function followDepartures(
  auth: { getState(): Pick<AuthState, "status">; subscribe(listener: () => void): () => void },
  departed: () => void,
): () => void {
  let signedIn = auth.getState().status === "authenticated";
  return auth.subscribe(() => {
    const now = auth.getState().status === "authenticated";
    if (signedIn && !now) departed();
    signedIn = now;
  });
}
