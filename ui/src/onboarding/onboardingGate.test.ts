import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { chooseMainScreen, type PermissionSnapshot, type VersionGateState } from "../mainWindow/gates";
import { nativeDouble } from "../test/nativeDouble";
import { createOnboarding, onboardingGateSources, type Onboarding } from "./onboardingState";
import { BOTH_FLAGS, fakePermissions, fakeStore, GRANTED, MIC_DENIED } from "./testing/nativePermissions";

let stops: (() => void)[] = [];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
  vi.useRealTimers();
});

function startOnboarding(): Onboarding {
  const onboarding = createOnboarding();
  stops.push(onboarding.start());
  return onboarding;
}

function screen(onboarding: Onboarding, versionState: VersionGateState = "allowed", settingsLoading = false) {
  return chooseMainScreen({
    versionState,
    settingsLoading,
    ...onboardingGateSources(onboarding.tracker.getState(), onboarding.progress.getState()),
  });
}

const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
const calls = (name: string) => nativeDouble.calls(name).map((call) => call.args);

describe("the onboarding gate", () => {
  const wizardOnly = { "onboarding-wizard-store.json": { "wizard-onboarding-completed": true } };
  const permissionsOnly = { "onboarding-store.json": { "permissions-onboarding-completed": true } };
  const notExactlyTrue = {
    "onboarding-store.json": { "permissions-onboarding-completed": "true" },
    "onboarding-wizard-store.json": { "wizard-onboarding-completed": 1 },
  };
  const restricted: PermissionSnapshot = { microphone: "authorized", accessibility: "restricted" };
  const cases: [string, VersionGateState, Record<string, Record<string, unknown>>, PermissionSnapshot, string][] = [
    ["first run, all granted", "allowed", {}, GRANTED, "onboarding"],
    ["both flags, all granted", "allowed", BOTH_FLAGS, GRANTED, "main"],
    ["both flags, all granted, warned version", "warned", BOTH_FLAGS, GRANTED, "main"],
    ["both flags, microphone denied", "allowed", BOTH_FLAGS, MIC_DENIED, "onboarding"],
    ["both flags, accessibility restricted", "allowed", BOTH_FLAGS, restricted, "onboarding"],
    ["wizard flag only", "allowed", wizardOnly, GRANTED, "onboarding"],
    ["permissions flag only", "allowed", permissionsOnly, GRANTED, "onboarding"],
    ["flags stored as other truthy values", "allowed", notExactlyTrue, GRANTED, "onboarding"],
    ["blocked version, microphone denied", "blocked", {}, MIC_DENIED, "update"],
    ["updating, both flags", "updating", BOTH_FLAGS, GRANTED, "update"],
    ["ready to restart, first run", "ready_to_restart", {}, GRANTED, "update"],
  ];

  it.each(cases)("%s", async (_name, versionState, files, statuses, expected) => {
    fakeStore(files);
    fakePermissions(statuses);
    const onboarding = startOnboarding();
    expect(screen(onboarding, versionState)).toBe(versionState === "allowed" || versionState === "warned" ? "loading" : "update");
    await settle();
    expect(screen(onboarding, versionState)).toBe(expected);
    expect(screen(onboarding, versionState, true)).toBe(expected === "update" ? "update" : "loading");
  });

  it("stays at the loading screen while the statuses cannot be read, and polls until they can", async () => {
    fakeStore(BOTH_FLAGS);
    const statuses = fakePermissions("fail");
    const onboarding = startOnboarding();
    await settle();
    expect(onboarding.tracker.getState()).toMatchObject({ loading: false, snapshot: null, error: "permission query failed" });
    expect(screen(onboarding)).toBe("loading");
    statuses.current = GRANTED;
    await settle(1_000);
    expect(screen(onboarding)).toBe("main");
    // Everything granted and no request open: the polling has stopped.
    const reads = calls("get_permission_statuses").length;
    await settle(5_000);
    expect(calls("get_permission_statuses")).toHaveLength(reads);
  });

  it("brings the wizard back when the microphone is withdrawn, read again on focus", async () => {
    fakeStore(BOTH_FLAGS);
    const statuses = fakePermissions(GRANTED);
    const onboarding = startOnboarding();
    await settle();
    expect(screen(onboarding)).toBe("main");
    statuses.current = MIC_DENIED;
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(screen(onboarding)).toBe("onboarding");
    // Withdrawn, not granted: no restart is asked for.
    expect(onboarding.tracker.getState().restartPermission).toBeNull();
  });

  it("keeps the wizard up after a grant during this run until a restart or a dismissal", async () => {
    fakeStore(BOTH_FLAGS);
    const statuses = fakePermissions(MIC_DENIED);
    const onboarding = startOnboarding();
    await settle();
    statuses.current = GRANTED;
    await settle(1_000);
    expect(onboarding.tracker.getState().restartPermission).toBe("microphone");
    expect(screen(onboarding)).toBe("onboarding");
    onboarding.tracker.dismissRestartPrompt();
    expect(screen(onboarding)).toBe("main");
    expect(calls("plugin:process|restart")).toHaveLength(0);
  });

  it("completes by writing the permissions flag, then the wizard flag, even when the first fails", async () => {
    const files = fakeStore({}, ["onboarding-store.json"]);
    fakePermissions(GRANTED);
    const onboarding = startOnboarding();
    await settle();
    expect(await onboarding.complete()).toBe(false);
    expect(files["onboarding-wizard-store.json"]).toEqual({ "wizard-onboarding-completed": true });
    expect(screen(onboarding)).toBe("onboarding");
    expect(onboarding.tracker.getState().pending).toBe(false);

    fakeStore(files);
    expect(await onboarding.complete()).toBe(true);
    expect(files["onboarding-store.json"]).toEqual({ "permissions-onboarding-completed": true });
    expect(screen(onboarding)).toBe("main");
  });
});

describe("the permission tracker", () => {
  it("asks for the microphone, opens the system page, and assumes a restart when it stays denied", async () => {
    fakeStore({});
    const statuses = fakePermissions(MIC_DENIED);
    const onboarding = startOnboarding();
    await settle();
    const { tracker } = onboarding;
    const opening = tracker.openSettings("microphone");
    expect(tracker.getState().pending).toBe(true);
    await settle();
    expect(calls("request_permission")).toEqual([{ permission: "microphone" }]);
    expect(calls("open_permission_settings")).toEqual([]);
    await settle(500);
    await opening;
    expect(calls("open_permission_settings")).toEqual([{ permission: "microphone" }]);
    expect(tracker.getState().pending).toBe(false);

    // The user moved to the system settings window and switched it on there; this process
    // still reads it as denied.
    window.dispatchEvent(new Event("blur"));
    await settle(1_000);
    expect(tracker.getState().restartPermission).toBeNull();
    await settle(1_000);
    expect(tracker.getState().restartPermission).toBe("microphone");
    expect(calls("show_permission_restart_notification")).toEqual([{ permission: "microphone" }]);
    await settle(3_000);
    expect(calls("show_permission_restart_notification")).toHaveLength(1);

    // Back in front: the small window goes, the wizard's banner asks instead.
    statuses.current = MIC_DENIED;
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(calls("hide_permission_restart_notification")).toHaveLength(1);
    expect(tracker.getState().restartPermission).toBe("microphone");

    await tracker.restartApp();
    expect(nativeDouble.calls().map((call) => call.name).slice(-2)).toEqual([
      "hide_permission_restart_notification",
      "plugin:process|restart",
    ]);
  });

  it("opens only the system page for accessibility and keeps a failure's text without showing it", async () => {
    fakeStore({});
    fakePermissions({ microphone: "authorized", accessibility: "denied" });
    nativeDouble.handle("open_permission_settings", () => {
      throw "no settings application";
    });
    const { tracker } = startOnboarding();
    await settle();
    await tracker.openSettings("accessibility");
    expect(calls("request_permission")).toEqual([]);
    expect(calls("open_permission_settings")).toEqual([{ permission: "accessibility" }]);
    expect(tracker.getState()).toMatchObject({ pending: false, error: "no settings application" });
  });

  it("never asks for a restart on the first reading, and hides its small window when the page goes", async () => {
    fakeStore({});
    const statuses = fakePermissions(GRANTED);
    const onboarding = createOnboarding();
    const stop = onboarding.start();
    await settle();
    expect(onboarding.tracker.getState().restartPermission).toBeNull();
    statuses.current = MIC_DENIED;
    window.dispatchEvent(new Event("blur"));
    await onboarding.tracker.refreshPermissions(false);
    statuses.current = GRANTED;
    await onboarding.tracker.refreshPermissions(false);
    expect(calls("show_permission_restart_notification")).toHaveLength(1);
    stop();
    await settle();
    expect(calls("hide_permission_restart_notification")).toHaveLength(1);
  });
});
