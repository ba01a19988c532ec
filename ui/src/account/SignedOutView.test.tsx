import { fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { MainShell } from "../mainWindow/frame/MainShell";
import { nativeDouble } from "../test/nativeDouble";
import { renderPage, SCREEN_TEST } from "../test/renderPage";
import { installStoreDouble } from "../test/storeDouble";
import { isValidEmail } from "./signInForm";

interface Call {
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

const overview = {
  savedMinutes: 125,
  totalChars: 48210,
  avgCharsPerMin: 142,
  sessions: 1287,
  avgCharsPerSession: 37,
  speedMultiple: 3.2,
  dailyMinutes: [],
  streak: { current: 0, best: 2 },
  milestones: [],
};

// The account service as the page meets it through fetch.
function stubService(answers: Record<string, (call: Call) => Response>) {
  const calls: Call[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const { pathname } = new URL(url);
      const call = { path: pathname, method: init.method ?? "GET", headers: init.headers as Record<string, string>, body: init.body ? JSON.parse(String(init.body)) : null };
      calls.push(call);
      const answer = answers[`${call.method} ${pathname}`];
      return answer ? answer(call) : new Response(JSON.stringify(overview), { status: 200, headers: { "Content-Type": "application/json" } });
    }),
  );
  return calls;
}

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

describe("signed-out view", () => {
  beforeEach(() => {
    nativeDouble.handle("get_desktop_runtime_info", () => ({ version: "1.3.3", target: "linux", arch: "x86_64" }));
    nativeDouble.handle("get_auto_start_enabled", () => false);
    nativeDouble.handle("set_recording_trigger", () => null);
    nativeDouble.handle("set_action_trigger", () => null);
  });

  it("signs in with a code, shows the frame, and signs out again", SCREEN_TEST, async () => {
    const files = installStoreDouble();
    const calls = stubService({
      "POST /api/v1/auth/otp/request": () => json(200, {}),
      "POST /api/v1/auth/otp/verify": ({ body }) =>
        json(200, { user: { id: 3, email: (body as { email: string }).email }, token: { type: "bearer", value: "tok-9" } }),
      "DELETE /api/v1/auth/logout": () => new Response(null, { status: 204 }),
    });
    renderPage(<MainShell />);

    const email = await screen.findByLabelText("Email");
    fireEvent.change(email, { target: { value: "not-an-address" } });
    fireEvent.click(screen.getByRole("button", { name: "Send code" }));
    expect(screen.getByText("Enter a valid email address.")).toBeTruthy();
    expect(calls).toHaveLength(0);

    fireEvent.change(email, { target: { value: "  Ada@Example.TEST " } });
    expect(screen.queryByText("Enter a valid email address.")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Send code" }));
    const code = await screen.findByLabelText("Verification code");
    expect(calls[0]).toMatchObject({ path: "/api/v1/auth/otp/request", body: { email: "ada@example.test", purpose: "login" } });
    expect(calls[0]?.headers.Authorization).toBeUndefined();
    expect(screen.getByText("We sent a 6-digit code to ada@example.test. It expires in 10 minutes.")).toBeTruthy();

    fireEvent.change(code, { target: { value: "12 3-45" } });
    expect((code as HTMLInputElement).value).toBe("12345");
    fireEvent.click(screen.getByRole("button", { name: "Verify & sign in" }));
    expect(screen.getByText("Code must be 6 digits.")).toBeTruthy();

    fireEvent.change(code, { target: { value: "123456" } });
    fireEvent.click(screen.getByRole("button", { name: "Verify & sign in" }));
    expect(await screen.findByRole("navigation", { name: "Primary navigation" })).toBeTruthy();
    expect(files.get("auth-store.json")?.get("auth-session")).toMatchObject({ token: { type: "bearer", value: "tok-9" } });
    await waitFor(() => expect(calls.some((call) => call.path === "/api/v1/overview")).toBe(true));
    const overviewCall = calls.find((call) => call.path === "/api/v1/overview");
    expect(overviewCall?.headers).toMatchObject({ Authorization: "Bearer tok-9", "Client-Info": "desktop/linux-x86_64/1.3.3" });

    // The account menu names who is signed in and holds the way out.
    const accountMenu = screen.getByLabelText("Account menu", { selector: "button" });
    expect(accountMenu.textContent).toContain("ada@example.test");
    fireEvent.click(accountMenu);
    fireEvent.click(screen.getByRole("menuitem", { name: "Sign out" }));
    expect(await screen.findByLabelText("Email")).toBeTruthy();
    await waitFor(() => expect(calls.at(-1)).toMatchObject({ method: "DELETE", path: "/api/v1/auth/logout" }));
    expect(calls.at(-1)?.headers.Authorization).toBe("Bearer tok-9");
    expect(files.get("auth-store.json")?.has("auth-session")).toBe(false);
  });

  it("shows the service's message for a refused code, and a notice for a resent one", SCREEN_TEST, async () => {
    installStoreDouble();
    let verifyAnswer = () => json(400, { error: "Invalid or expired code" });
    stubService({
      "POST /api/v1/auth/otp/request": () => json(200, {}),
      "POST /api/v1/auth/otp/verify": () => verifyAnswer(),
    });
    renderPage(<MainShell />);
    fireEvent.change(await screen.findByLabelText("Email"), { target: { value: "a@b.co" } });
    fireEvent.click(screen.getByRole("button", { name: "Send code" }));
    fireEvent.change(await screen.findByLabelText("Verification code"), { target: { value: "000000" } });
    fireEvent.click(screen.getByRole("button", { name: "Verify & sign in" }));
    expect(await screen.findByText("Invalid or expired code")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Resend code" }));
    expect(await screen.findByText("New code sent.")).toBeTruthy();
    verifyAnswer = () => json(500, "down");
    fireEvent.click(screen.getByRole("button", { name: "Use a different email" }));
    expect(screen.getByLabelText("Email")).toBeTruthy();
    expect(screen.queryByText("New code sent.")).toBeNull();
  });

  it("starts in the frame with a stored session, showing the loading text meanwhile", SCREEN_TEST, async () => {
    installStoreDouble({ "auth-store.json": { "auth-session": { user: { id: 1, email: "s@example.test" }, token: { type: "bearer", value: "t" } } } });
    stubService({ "GET /api/v1/auth/me": () => json(200, { user: { id: 1, email: "s@example.test" } }) });
    renderPage(<MainShell />);
    expect(screen.getByText("Loading session...")).toBeTruthy();
    expect(await screen.findByText("s@example.test")).toBeTruthy();
  });
});

describe("e-mail rule", () => {
  it.each([
    ["a@b.co", true],
    ["first.last@sub.example.test", true],
    ["a@b", false],
    ["a@.b", false],
    ["a@b.", false],
    ["@b.co", false],
    ["a@b@c.co", false],
    ["a b@c.co", false],
  ])("%s is valid: %s", (address, valid) => {
    expect(isValidEmail(address)).toBe(valid);
  });
});
