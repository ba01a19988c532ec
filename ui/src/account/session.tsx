// The signed-in session for the React side: one authentication controller for the main
// window, checked against the service when it mounts.
import { createContext, type ReactNode, useContext, useEffect, useState, useSyncExternalStore } from "react";

import { setCrashReportUser } from "../crash/crashReports";
import { useTranslation } from "../i18n/useTranslation";
import { AuthController, type AuthState } from "./authController";
import { announceAccountClaim, announceSignedIn, announceSignedOut } from "./authEvents";
import { createRevocationClient, mainClient } from "./clients";
import { readSession, type User, writeSession } from "./sessionStore";

export { onAccountClaim, onSignedIn, onSignedOut } from "./authEvents";
export type { User } from "./sessionStore";

export function createAuthController(texts: { requestCodeError: string; verifyCodeError: string }) {
  const controller = new AuthController({
    client: mainClient,
    revocationClient: createRevocationClient,
    readSession,
    writeSession,
    signedIn: announceSignedIn,
    signedOut: announceSignedOut,
    claimLocalData: announceAccountClaim,
    texts,
  });
  // Crash reports name the signed-in user, and nobody once the user has left.
  controller.subscribe(() => {
    const { status, user } = controller.getState();
    setCrashReportUser(status === "authenticated" && user ? { id: user.id, email: user.email } : null);
  });
  return controller;
}

const AuthContext = createContext<AuthController | null>(null);

export function SessionProvider({ children, controller }: { children: ReactNode; controller?: AuthController }) {
  const { t } = useTranslation();
  const [auth] = useState(
    () =>
      controller ??
      createAuthController({
        requestCodeError: t("desktop:auth.requestCodeError"),
        verifyCodeError: t("desktop:auth.verifyCodeError"),
      }),
  );
  useEffect(() => auth.attach(), [auth]);
  return <AuthContext.Provider value={auth}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState & { controller: AuthController } {
  const controller = useContext(AuthContext);
  if (!controller) throw new Error("useAuth needs a SessionProvider");
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return { ...state, controller };
}

export interface SessionView {
  state: "checking" | "signedOut" | "signedIn";
  user: User | null;
  token: string | null;
  signOut(): Promise<void>;
}

const viewState = { loading: "checking", authenticated: "signedIn", unauthenticated: "signedOut" } as const;

export function useSession(): SessionView {
  const { status, user, token, controller } = useAuth();
  return { state: viewState[status], user, token, signOut: controller.logout };
}
