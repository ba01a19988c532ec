import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { activeContext } from "../../account/activeContext";
import { getRecordingFlowEvents, logRecordingFlow } from "../../flow/recordingFlow";
import { storageKeys } from "../../settings/storageKeys";
import { nativeDouble } from "../../test/nativeDouble";
import { renderPage, SCREEN_TEST } from "../../test/renderPage";
import { installStoreDouble } from "../../test/storeDouble";
import { followDepartures, forgetDepartedAccount, forgetOtherAccounts } from "./accountDeparture";
import { MainShell } from "./MainShell";

// What the page keeps of the device, which no account takes along, with values it reads as valid.
const DEVICE_VALUES: Record<string, string> = {
  [storageKeys.settings]: "{}",
  [storageKeys.uiLocale]: "en",
  [storageKeys.historyRetentionHours]: "168",
  [storageKeys.recordingFlowDebug]: "1",
  [storageKeys.desktopVersionPolicy]: "{}",
};
// What it keeps of an account.
const ACCOUNT_VALUES: Record<string, string> = {
  [storageKeys.activePowerProfileSession]: JSON.stringify({ profileName: "Ada's mail" }),
  [storageKeys.activeOrganisationContext]: "org-7",
  [`${storageKeys.powerProfilesPrefix}1`]: "[]",
  [`${storageKeys.powerProfilesPrefix}2`]: "[]",
};

function plantStorage() {
  for (const [key, value] of Object.entries({ ...DEVICE_VALUES, ...ACCOUNT_VALUES })) window.localStorage.setItem(key, value);
}
const present = (values: Record<string, string>) => Object.keys(values).filter((key) => window.localStorage.getItem(key) !== null).sort();
const expectOnlyDeviceKeptFrom = () => {
  expect(present(ACCOUNT_VALUES)).toEqual([]);
  expect(present(DEVICE_VALUES)).toEqual(Object.keys(DEVICE_VALUES).sort());
};

function targets(overrides: Partial<Parameters<typeof forgetDepartedAccount>[0]> = {}) {
  return {
    storage: window.localStorage,
    clearNotification: vi.fn(async () => undefined),
    clearContext: () => activeContext.clear({ notify: false }),
    clearFlow: vi.fn(),
    ...overrides,
  };
}

describe("an account that leaves the page", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
  afterEach(() => vi.restoreAllMocks());

  it("takes its notice, its trail and what the page stored of it, and leaves the device's settings", async () => {
    plantStorage();
    const parts = targets();
    await forgetDepartedAccount(parts);
    expectOnlyDeviceKeptFrom();
    expect(parts.clearNotification).toHaveBeenCalledTimes(1);
    expect(parts.clearFlow).toHaveBeenCalledTimes(1);
    expect(activeContext.effectiveKey()).toBe("personal");
  });

  it("goes on with the rest when one part fails, and says which", async () => {
    plantStorage();
    await forgetDepartedAccount(targets({ clearNotification: async () => Promise.reject("window gone") }));
    expectOnlyDeviceKeptFrom();
    expect(console.error).toHaveBeenCalledWith("auth: sign-out could not clear the notice of the account", "window gone");
  });

  // [case, resumed, the account keys kept]
  it.each([
    ["a new sign-in", false, [`${storageKeys.powerProfilesPrefix}2`]],
    ["the session kept from the last run", true, [storageKeys.activeOrganisationContext, `${storageKeys.powerProfilesPrefix}2`]],
  ])("before %s of account 2 is shown, another account's profiles go", (_, resumed, kept) => {
    plantStorage();
    // The running profile session is the dictation's to end.
    window.localStorage.removeItem(storageKeys.activePowerProfileSession);
    forgetOtherAccounts(2, { resumed }, targets());
    expect(present(ACCOUNT_VALUES)).toEqual([...kept].sort());
    expect(present(DEVICE_VALUES)).toEqual(Object.keys(DEVICE_VALUES).sort());
  });

  it("is noticed each time the state leaves the signed-in one, and only then", () => {
    let status: "loading" | "authenticated" | "unauthenticated" = "loading";
    const listeners = new Set<() => void>();
    const auth = {
      getState: () => ({ status }),
      subscribe: (listener: () => void) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    };
    const departed = vi.fn();
    const stop = followDepartures(auth, departed);
    const become = (next: typeof status) => {
      status = next;
      for (const listener of listeners) listener();
    };
    become("unauthenticated");
    become("authenticated");
    become("authenticated");
    expect(departed).not.toHaveBeenCalled();
    become("unauthenticated");
    become("unauthenticated");
    become("authenticated");
    become("unauthenticated");
    expect(departed).toHaveBeenCalledTimes(2);
    stop();
    become("authenticated");
    become("unauthenticated");
    expect(departed).toHaveBeenCalledTimes(2);
  });
});

describe("signing out of the main window", () => {
  beforeEach(() => {
    nativeDouble.handle("get_desktop_runtime_info", () => ({ version: "1.3.3", target: "linux", arch: "x86_64" }));
    nativeDouble.handle("get_auto_start_enabled", () => false);
    nativeDouble.handle("set_recording_trigger", () => null);
    nativeDouble.handle("set_action_trigger", () => null);
    nativeDouble.handle("plugin:event|emit_to", () => null);
    nativeDouble.handle("hide_transcription_notification", () => null);
    // The frame's pages meet a service that knows nothing but the user; they only log it.
    for (const method of ["warn", "error", "info"] as const) vi.spyOn(console, method).mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("clears the notice window and every trace of the account the page kept", SCREEN_TEST, async () => {
    installStoreDouble({ "auth-store.json": { "auth-session": { user: { id: 1, email: "ada@example.test" }, token: { type: "bearer", value: "t" } } } });
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        const body = new URL(url).pathname === "/api/v1/auth/me" ? { user: { id: 1, email: "ada@example.test" } } : {};
        return new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } });
      }),
    );
    renderPage(<MainShell />);
    fireEvent.click(await screen.findByLabelText("Account menu", { selector: "button" }));
    plantStorage();
    logRecordingFlow("power-profile-session-started", { profileName: "Ada's mail" });
    fireEvent.click(screen.getByRole("menuitem", { name: "Sign out" }));
    expect(await screen.findByLabelText("Email")).toBeTruthy();
    await waitFor(() => expect(nativeDouble.calls("hide_transcription_notification")).toHaveLength(1));
    expect(nativeDouble.calls("plugin:event|emit_to").map((call) => call.args)).toEqual([
      { target: "transcription-notification", event: "transcription-notification-clear", payload: null },
    ]);
    expectOnlyDeviceKeptFrom();
    expect(JSON.stringify(getRecordingFlowEvents())).not.toContain("Ada");
  });
});
