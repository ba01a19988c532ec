import { describe, expect, it, vi } from "vitest";

import { AuthController, type AuthDependencies } from "./authController";
import { type AccountClient, createAccountClient } from "./client";
import { ApiError } from "./errors";
import type { Session } from "./sessionStore";

const stored: Session = { user: { id: 1, email: "old@example.test", allowUsageLogging: false }, token: { type: "bearer", value: "tok-1" } };
const texts = { requestCodeError: "Couldn't send the code.", verifyCodeError: "Couldn't verify the code." };

function setup(answer: (path: string, init?: RequestInit) => unknown, session: Session | null = stored, client?: AccountClient) {
  let current = session;
  const request = vi.fn(async (path: string, init?: RequestInit) => answer(path, init));
  const revoke = vi.fn(async () => undefined);
  const revocationClient = vi.fn(() => ({ request: revoke, upload: vi.fn() }) as unknown as AccountClient);
  const deps: AuthDependencies = {
    client: client ?? ({ request, upload: vi.fn() } as unknown as AccountClient),
    revocationClient,
    readSession: async () => current,
    writeSession: vi.fn(async (next: Session | null) => {
      current = next;
    }),
    signedIn: vi.fn(),
    signedOut: vi.fn(),
    claimLocalData: vi.fn(async () => undefined),
    texts,
  };
  const auth = new AuthController(deps);
  auth.attach();
  return { auth, deps, request, revoke, revocationClient, session: () => current };
}

const fail = (status: number, body: unknown) => () => {
  throw new ApiError(status, "", body);
};

async function started(answer: Parameters<typeof setup>[0], session?: Session | null) {
  const context = setup(answer, session);
  await vi.waitFor(() => expect(context.auth.getState().isLoading).toBe(false));
  return context;
}

describe("start-up check of the stored session", () => {
  it.each<[string, Parameters<typeof setup>[0], string, boolean]>([
    ["the service confirms it", () => ({ user: { ...stored.user, email: "new@example.test" } }), "authenticated", true],
    ["the token is unknown (401)", fail(401, { error: "unauthorized" }), "unauthenticated", false],
    ["the account is deactivated", fail(403, { error: "Account deactivated" }), "unauthenticated", false],
    ["another 403", fail(403, { error: "active_context_forbidden" }), "authenticated", true],
    ["a server error", fail(500, "boom"), "authenticated", true],
    ["no network", () => Promise.reject(new TypeError("Failed to fetch")), "authenticated", true],
  ])("when %s", async (_, answer, status, kept) => {
    const { auth, session } = await started(answer);
    expect(auth.getState()).toMatchObject({ status, error: null });
    expect(session() !== null).toBe(kept);
  });

  it.each<[string, Parameters<typeof setup>[0]]>([
    ["no answer in time", () => Promise.reject(new Error("Request timed out after 15000ms"))],
    ["an answer without its user", () => ({ account: stored.user })],
    ["an answer whose user lacks the e-mail", () => ({ user: { id: 1 } })],
  ])("keeps the stored session as it is on %s", async (_, answer) => {
    const { auth, session } = await started(answer);
    expect(auth.getState()).toMatchObject({ status: "authenticated", user: stored.user, error: null });
    expect(session()).toEqual(stored);
  });

  it("gets past the check with the stored session when the service never answers", async () => {
    vi.useFakeTimers();
    try {
      const stalled = vi.fn(
        (_url: RequestInfo | URL, init?: RequestInit) =>
          new Promise<Response>((_, reject) => {
            init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
          }),
      );
      const client = createAccountClient({ baseUrl: "https://api.example.test", fetch: stalled, timeoutMs: 2_000 });
      const { auth } = setup(() => undefined, stored, client);
      await vi.advanceTimersByTimeAsync(1_999);
      expect(auth.getState().isLoading).toBe(true);
      await vi.advanceTimersByTimeAsync(1);
      expect(auth.getState()).toMatchObject({ status: "authenticated", isLoading: false, user: stored.user });
    } finally {
      vi.useRealTimers();
    }
  });

  it("stores the user the service answers", async () => {
    const { auth, session } = await started(() => ({ user: { ...stored.user, email: "new@example.test" } }));
    expect(auth.getState().user?.email).toBe("new@example.test");
    expect(session()?.user.email).toBe("new@example.test");
    expect(session()?.token.value).toBe("tok-1");
  });

  it("asks nothing without a stored session", async () => {
    const { auth, request } = await started(() => ({}), null);
    expect(auth.getState().status).toBe("unauthenticated");
    expect(request).not.toHaveBeenCalled();
  });
});

describe("sign-in", () => {
  const session: Session = { user: { id: 2, email: "a@example.test" }, token: { type: "bearer", value: "tok-2" } };

  it("stores the verified session", async () => {
    const { auth, request, deps, session: current } = await started(() => session, null);
    expect(await auth.verifyOtp("a@example.test", "123456")).toBe(true);
    expect(request).toHaveBeenLastCalledWith("/api/v1/auth/otp/verify", {
      method: "POST",
      body: JSON.stringify({ email: "a@example.test", code: "123456", purpose: "login" }),
    });
    expect(current()).toEqual(session);
    expect(auth.getState()).toMatchObject({ status: "authenticated", token: "tok-2" });
    expect(deps.signedIn).toHaveBeenCalledWith(session.user);
  });

  it("signs in without a code when the service answers a session", async () => {
    const { auth } = await started(() => ({ session }), null);
    expect(await auth.requestOtp("a@example.test")).toBe(true);
    expect(auth.getState().status).toBe("authenticated");
  });

  it.each<[string, () => unknown, string]>([
    ["the service's own message", fail(429, { error: "Too many requests, wait a minute." }), "Too many requests, wait a minute."],
    ["a blank message", fail(400, { error: " " }), texts.requestCodeError],
    ["no message", fail(500, "boom"), texts.requestCodeError],
    ["no network", () => Promise.reject(new TypeError("Failed to fetch")), texts.requestCodeError],
    ["a session that is none", () => ({ session: { user: { id: "2" }, token: "tok" } }), texts.requestCodeError],
  ])("a failed code request shows %s", async (_, answer, shown) => {
    const { auth, session } = await started(answer, null);
    expect(await auth.requestOtp("a@example.test")).toBe(false);
    expect(auth.getState()).toMatchObject({ status: "unauthenticated", error: shown });
    expect(session()).toBeNull();
  });

  it.each([
    ["no token", { user: session.user }],
    ["a token of another type", { ...session, token: { type: "Bearer", value: "tok-2" } }],
    ["no answer at all", undefined],
  ])("a verification answered with %s signs nobody in and stores nothing", async (_, answer) => {
    const { auth, session: current } = await started(() => answer, null);
    expect(await auth.verifyOtp("a@example.test", "123456")).toBe(false);
    expect(auth.getState()).toMatchObject({ status: "unauthenticated", error: texts.verifyCodeError });
    expect(current()).toBeNull();
  });
});

describe("whose local history it is", () => {
  const other: Session = { user: { id: 2, email: "b@example.test" }, token: { type: "bearer", value: "tok-2" } };

  it.each<[string, Parameters<typeof setup>[0], string]>([
    ["the service confirms it", () => ({ user: stored.user }), "authenticated"],
    ["the service rejects it", fail(401, { error: "unauthorized" }), "unauthenticated"],
    ["there is no network", () => Promise.reject(new TypeError("Failed to fetch")), "authenticated"],
  ])("the stored session's account claims it at start when %s", async (_, answer, status) => {
    const { auth, deps } = await started(answer);
    expect(auth.getState().status).toBe(status);
    expect(deps.claimLocalData).toHaveBeenCalledTimes(1);
    expect(deps.claimLocalData).toHaveBeenCalledWith(stored.user, { resumed: true });
  });

  it("a stored session the service answers with another account is a new sign-in of that account", async () => {
    const { auth, deps } = await started(() => ({ user: other.user }));
    expect(auth.getState().user).toEqual(other.user);
    expect(vi.mocked(deps.claimLocalData).mock.calls).toEqual([
      [stored.user, { resumed: true }],
      [other.user, { resumed: false }],
    ]);
  });

  it.each<[string, (auth: AuthController) => Promise<boolean>, () => unknown]>([
    ["a code", (auth) => auth.verifyOtp("b@example.test", "123456"), () => other],
    ["the service's session without a code", (auth) => auth.requestOtp("b@example.test"), () => ({ session: other })],
  ])("a new sign-in with %s is shown only once its account has claimed the history", async (_, signIn, answer) => {
    const { auth, deps } = await started(answer, null);
    let claimed!: () => void;
    vi.mocked(deps.claimLocalData).mockImplementation(() => new Promise<void>((resolve) => (claimed = resolve)));
    const signingIn = signIn(auth);
    await vi.waitFor(() => expect(deps.claimLocalData).toHaveBeenCalledWith(other.user, { resumed: false }));
    expect(auth.getState().status).toBe("unauthenticated");
    claimed();
    expect(await signingIn).toBe(true);
    expect(auth.getState()).toMatchObject({ status: "authenticated", user: other.user });
  });

  it("the start waits for the claim before it shows the account", async () => {
    let claimed!: () => void;
    const context = setup(() => ({ user: stored.user }));
    vi.mocked(context.deps.claimLocalData).mockImplementation(() => new Promise<void>((resolve) => (claimed = resolve)));
    await vi.waitFor(() => expect(context.deps.writeSession).toHaveBeenCalled());
    expect(context.auth.getState().status).toBe("loading");
    claimed();
    await vi.waitFor(() => expect(context.auth.getState().status).toBe("authenticated"));
  });
});

describe("sign-out", () => {
  it("changes the view first, erases the session, revokes the old token and tells the listeners", async () => {
    const { auth, deps, revoke, revocationClient, session } = await started(() => ({ user: stored.user }));
    const out = auth.logout();
    expect(auth.getState()).toMatchObject({ status: "unauthenticated", user: null, token: null });
    await out;
    expect(session()).toBeNull();
    expect(revocationClient).toHaveBeenCalledWith("tok-1");
    expect(revoke).toHaveBeenCalledWith("/api/v1/auth/logout", { method: "DELETE" });
    expect(deps.signedOut).toHaveBeenCalledTimes(1);
  });

  it("only logs a failed revocation, and shows a forced sign-out's message", async () => {
    const { auth, revoke, session } = await started(() => ({ user: stored.user }));
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    revoke.mockRejectedValue(new TypeError("Failed to fetch"));
    await auth.forceLogout("Your session ended.");
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("auth: failed to revoke the session token on the server", expect.any(TypeError)));
    expect(session()).toBeNull();
    expect(auth.getState()).toMatchObject({ status: "unauthenticated", error: "Your session ended." });
  });
});

describe("usage-logging preference", () => {
  it("shows the change at once and restores the previous user when the service refuses", async () => {
    let refuse = false;
    const { auth } = await started((path, init) => {
      if (path === "/api/v1/auth/preferences") {
        if (refuse) throw new ApiError(500, "", null);
        return { user: { ...stored.user, ...JSON.parse(String(init?.body)) } };
      }
      return { user: stored.user };
    });
    await auth.setAllowUsageLogging(true);
    expect(auth.getState().user?.allowUsageLogging).toBe(true);
    refuse = true;
    const pending = auth.setAllowUsageLogging(false);
    expect(auth.getState().user?.allowUsageLogging).toBe(false);
    await pending;
    expect(auth.getState().user?.allowUsageLogging).toBe(true);
  });
});
