// The authentication state of the main window and the operations that change it. Plain
// TypeScript with its service calls and storage injected; the React side only subscribes.
import { checkedAnswer } from "./answers";
import type { AccountClient } from "./client";
import { ApiError, errorCodeOf } from "./errors";
import { isCodeRequestAnswer, isUserAnswer, isValidSession, type Session, type User } from "./sessionStore";

export type AuthStatus = "loading" | "authenticated" | "unauthenticated";

export interface AuthState {
  status: AuthStatus;
  user: User | null;
  // The bearer token of the session in use, for modules that open their own connections.
  token: string | null;
  error: string | null;
  isLoading: boolean;
}

export interface AuthDependencies {
  client: AccountClient;
  revocationClient: (token: string) => AccountClient;
  readSession: () => Promise<Session | null>;
  writeSession: (session: Session | null) => Promise<void>;
  signedIn: (user: User) => void | Promise<void>;
  signedOut: () => void | Promise<void>;
  // Awaited before the account is shown signed in (it never fails): the local history becomes
  // that account's. `resumed`: the session kept from the last run, whose account made the
  // history found with it.
  claimLocalData: (user: User, claim: { resumed: boolean }) => Promise<void>;
  texts: { requestCodeError: string; verifyCodeError: string };
}

// A rejected session: the service no longer knows the token, or the account was closed.
export function isSessionRejected(error: unknown): boolean {
  if (!(error instanceof ApiError)) return false;
  return error.status === 401 || (error.status === 403 && errorCodeOf(error) === "Account deactivated");
}

function serviceMessage(error: unknown, fallback: string): string {
  const text = errorCodeOf(error);
  return text && text.trim() !== "" ? text : fallback;
}

const LOGIN = "login";
const ME_PATH = "/api/v1/auth/me";
const OTP_REQUEST_PATH = "/api/v1/auth/otp/request";
const OTP_VERIFY_PATH = "/api/v1/auth/otp/verify";
const PREFERENCES_PATH = "/api/v1/auth/preferences";

export class AuthController {
  private state: AuthState = { status: "loading", user: null, token: null, error: null, isLoading: true };
  private readonly listeners = new Set<() => void>();
  private started = false;
  private disposed = false;

  constructor(private readonly deps: AuthDependencies) {}

  getState = () => this.state;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  // Answers from the service that arrive while no view shows the state are ignored.
  attach() {
    this.disposed = false;
    void this.start();
    return () => {
      this.disposed = true;
    };
  }

  private set(change: Partial<AuthState>) {
    if (this.disposed) return;
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }

  private becomeSignedIn({ user, token }: Session) {
    this.set({ status: "authenticated", user, token: token.value, error: null, isLoading: false });
    void this.deps.signedIn(user);
  }

  // A new sign-in: another account's history is gone before this one is shown.
  private async signInNewly(session: Session) {
    await this.deps.claimLocalData(session.user, { resumed: false });
    this.becomeSignedIn(session);
  }

  // Checks the stored session once: a rejected one is erased, one that cannot be checked
  // (no network) is kept and the user works offline.
  async start() {
    if (this.started) return;
    this.started = true;
    let stored: Session | null = null;
    try {
      stored = await this.deps.readSession();
    } catch (error) {
      console.error("auth: could not read the stored session", error);
    }
    if (!stored) {
      this.set({ status: "unauthenticated", user: null, token: null, error: null, isLoading: false });
      return;
    }
    // The history found with the stored session is its account's, also when the service now
    // rejects it (the next account to sign in is then another one, or the same one again).
    // Claimed while the service is asked, so that the start waits for nothing more.
    const claimed = this.deps.claimLocalData(stored.user, { resumed: true });
    try {
      const answer = checkedAnswer(ME_PATH, await this.deps.client.request(ME_PATH), isUserAnswer);
      const checked = { ...stored, user: answer.user };
      await this.deps.writeSession(checked);
      await claimed;
      if (checked.user.id === stored.user.id) this.becomeSignedIn(checked);
      else await this.signInNewly(checked);
    } catch (error) {
      await claimed;
      if (isSessionRejected(error)) {
        await this.deps.writeSession(null).catch((failure) => console.error("auth: could not delete the session", failure));
        this.set({ status: "unauthenticated", user: null, token: null, error: null, isLoading: false });
      } else {
        this.becomeSignedIn(stored);
      }
    }
  }

  clearError = () => this.set({ error: null });

  requestOtp = async (email: string): Promise<boolean> => {
    this.clearError();
    try {
      const answer = checkedAnswer(
        OTP_REQUEST_PATH,
        await this.deps.client.request(OTP_REQUEST_PATH, { method: "POST", body: JSON.stringify({ email, purpose: LOGIN }) }),
        isCodeRequestAnswer,
      );
      if (answer?.session) {
        await this.deps.writeSession(answer.session);
        await this.signInNewly(answer.session);
      }
      return true;
    } catch (error) {
      this.set({ status: "unauthenticated", user: null, token: null, error: serviceMessage(error, this.deps.texts.requestCodeError) });
      return false;
    }
  };

  verifyOtp = async (email: string, code: string): Promise<boolean> => {
    this.clearError();
    try {
      const session = checkedAnswer(
        OTP_VERIFY_PATH,
        await this.deps.client.request(OTP_VERIFY_PATH, { method: "POST", body: JSON.stringify({ email, code, purpose: LOGIN }) }),
        isValidSession,
      );
      await this.deps.writeSession(session);
      await this.signInNewly(session);
      return true;
    } catch (error) {
      this.set({ status: "unauthenticated", user: null, token: null, error: serviceMessage(error, this.deps.texts.verifyCodeError) });
      return false;
    }
  };

  logout = () => this.signOut(null);

  forceLogout = (message: string) => this.signOut(message);

  // The view changes first; every clean-up step after that only logs its failure, so a
  // failure never keeps the user signed in.
  private async signOut(message: string | null) {
    this.set({ status: "unauthenticated", user: null, token: null, error: message, isLoading: false });
    try {
      let token: string | null = null;
      try {
        token = (await this.deps.readSession())?.token.value ?? null;
      } catch (error) {
        console.error("auth: could not read the stored session before sign-out", error);
      }
      await this.deps.writeSession(null);
      if (token) {
        this.deps
          .revocationClient(token)
          .request("/api/v1/auth/logout", { method: "DELETE" })
          .catch((error) => console.error("auth: failed to revoke the session token on the server", error));
      }
    } catch (error) {
      console.error("auth: sign-out could not clear the stored session", error);
    }
    await this.deps.signedOut();
  }

  setAllowUsageLogging = async (allowUsageLogging: boolean) => {
    const previous = this.state.user;
    if (!previous) return;
    this.set({ user: { ...previous, allowUsageLogging } });
    try {
      const answer = checkedAnswer(
        PREFERENCES_PATH,
        await this.deps.client.request(PREFERENCES_PATH, { method: "PUT", body: JSON.stringify({ allowUsageLogging }) }),
        isUserAnswer,
      );
      this.set({ user: answer.user });
    } catch {
      this.set({ user: previous });
    }
  };
}
