// Modules that must react to the user signing in or out (the history erase, the dictation
// cancel) register here instead of being known to the session.
import type { User } from "./sessionStore";

type SignedInListener = (user: User) => void | Promise<void>;
type SignedOutListener = () => void | Promise<void>;
// `resumed`: the account of the session kept from the last run, not a new sign-in.
export type AccountClaimListener = (user: User, claim: { resumed: boolean }) => void | Promise<void>;

const signedIn = new Set<SignedInListener>();
const signedOut = new Set<SignedOutListener>();
const accountClaims = new Set<AccountClaimListener>();

function register<T>(set: Set<T>, listener: T): () => void {
  set.add(listener);
  return () => {
    set.delete(listener);
  };
}

export const onSignedIn = (listener: SignedInListener) => register(signedIn, listener);
export const onSignedOut = (listener: SignedOutListener) => register(signedOut, listener);
// Told, and awaited, before an account's session is used: what this computer keeps for
// another account (the history) goes before any page of this one can show it.
export const onAccountClaim = (listener: AccountClaimListener) => register(accountClaims, listener);

async function runAll(listeners: Iterable<() => void | Promise<void>>, failure: string) {
  await Promise.all(
    [...listeners].map(async (listener) => {
      try {
        await listener();
      } catch (error) {
        console.error(failure, error);
      }
    }),
  );
}

export const announceSignedIn = (user: User) =>
  runAll([...signedIn].map((listener) => () => listener(user)), "auth: a sign-in listener failed");

// The history erase is one of these listeners, hence its message.
export const announceSignedOut = () => runAll(signedOut, "auth: sign-out could not clear the local history");

export const announceAccountClaim = (user: User, claim: { resumed: boolean }) =>
  runAll([...accountClaims].map((listener) => () => listener(user, claim)), "auth: could not erase another account's local history");
