import { act, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it } from "vitest";

import { nativeDouble } from "../test/nativeDouble";
import { renderPage, settle } from "../test/renderPage";
import { bothOnboardingFlags, installStoreDouble } from "../test/storeDouble";
import { chooseMainScreen, type GateInputs } from "./gates";
import { GateSourcesProvider, MainWindowApp, type GateSources } from "./MainWindowApp";
import { OnboardingProvider } from "../onboarding/OnboardingProvider";
import { VersionGateProvider } from "../updates/useVersionGate";
import type { VersionGate, VersionGateSnapshot } from "../updates/versionGate";

const ready: GateInputs = {
  versionState: "allowed",
  permissions: { microphone: "authorized", accessibility: "authorized" },
  permissionsLoading: false,
  restartPendingFor: null,
  wizardCompleted: true,
  permissionsOnboardingCompleted: true,
  settingsLoading: false,
};

describe("gate order", () => {
  it.each<[string, Partial<GateInputs>, string]>([
    ["everything ready", {}, "main"],
    ["a warning policy", { versionState: "warned" }, "main"],
    ["a blocking policy with permissions missing", { versionState: "blocked", permissions: null }, "update"],
    ["an update in progress", { versionState: "updating", settingsLoading: true }, "update"],
    ["an update ready to restart", { versionState: "ready_to_restart" }, "update"],
    ["no permission snapshot yet", { permissions: null }, "loading"],
    ["permissions read again", { permissionsLoading: true }, "loading"],
    ["the wizard flag being read", { wizardCompleted: null }, "loading"],
    ["settings loading", { settingsLoading: true }, "loading"],
    ["the wizard not completed", { wizardCompleted: false }, "onboarding"],
    ["microphone not authorized", { permissions: { microphone: "denied", accessibility: "authorized" } }, "onboarding"],
    ["accessibility undetermined", { permissions: { microphone: "authorized", accessibility: "not_determined" } }, "onboarding"],
    ["permissions onboarding not stored", { permissionsOnboardingCompleted: false }, "onboarding"],
    ["a restart pending", { restartPendingFor: "microphone" }, "onboarding"],
  ])("%s shows the %s screen", (_, change, expected) => {
    expect(chooseMainScreen({ ...ready, ...change })).toBe(expected);
  });
});

const screens = {
  update: () => <p>update screen</p>,
  onboarding: () => <p>onboarding</p>,
  main: () => <p>main view</p>,
};

let setGates: (inputs: Omit<GateInputs, "settingsLoading">) => void = () => undefined;

function MovableGates({ initial }: { initial: Omit<GateInputs, "settingsLoading"> }) {
  const [inputs, set] = useState(initial);
  setGates = set;
  const sources: GateSources = () => inputs;
  return (
    <GateSourcesProvider value={sources}>
      <MainWindowApp screens={screens} />
    </GateSourcesProvider>
  );
}

// A version gate that allows this version and checks nothing.
function allowingGate(): VersionGate {
  const snapshot: VersionGateSnapshot = {
    state: "allowed",
    canContinue: true,
    currentVersion: "1.3.3",
    policy: null,
    error: null,
    progress: null,
    updateInfo: null,
    updaterError: null,
    persistedAttempt: null,
  };
  const nothing = async () => undefined;
  return {
    getSnapshot: () => snapshot,
    subscribe: () => () => undefined,
    start: () => () => undefined,
    checkNow: nothing,
    checkWhenStale: nothing,
    startUpdate: nothing,
    restartApp: nothing,
  };
}

// The window as the page mounts it: the gate reads the version gate and the onboarding.
function renderWindow() {
  return renderPage(
    <VersionGateProvider gate={allowingGate()}>
      <OnboardingProvider>
        <MainWindowApp screens={screens} />
      </OnboardingProvider>
    </VersionGateProvider>,
  );
}

describe("main window", () => {
  beforeEach(() => {
    window.localStorage.setItem("zarn-voice.settings", '{"recordingTrigger":"shortcut"}');
    nativeDouble.handle("get_auto_start_enabled", () => false);
    nativeDouble.handle("set_recording_trigger", () => null);
    nativeDouble.handle("set_action_trigger", () => null);
  });

  it("mounts neither onboarding nor the main view, nor loads settings, behind a blocking policy", async () => {
    renderPage(<MovableGates initial={{ ...ready, versionState: "blocked", permissions: null }} />);
    await settle();
    expect(screen.getByText("update screen")).toBeTruthy();
    expect(screen.queryByText("onboarding")).toBeNull();
    expect(nativeDouble.calls("set_recording_trigger")).toHaveLength(0);
  });

  it("shows the loading screen, then the main view, and goes back to onboarding when a permission is revoked", async () => {
    renderPage(<MovableGates initial={ready} />);
    expect(screen.getByRole("heading", { name: "ZARN Voice" })).toBeTruthy();
    expect(screen.getByText("Checking permissions...")).toBeTruthy();
    await settle();
    expect(screen.getByText("main view")).toBeTruthy();

    act(() => setGates({ ...ready, permissions: { microphone: "denied", accessibility: "authorized" } }));
    expect(screen.queryByText("main view")).toBeNull();
    expect(screen.getByText("onboarding")).toBeTruthy();
  });

  const authorized = { microphone: "authorized", accessibility: "authorized" };
  it.each<[string, Record<string, Record<string, unknown>>, Record<string, string>, string]>([
    ["both flags stored and permissions granted", bothOnboardingFlags, authorized, "main view"],
    ["a fresh data folder", {}, authorized, "onboarding"],
    ["only the wizard flag", { "onboarding-wizard-store.json": bothOnboardingFlags["onboarding-wizard-store.json"] }, authorized, "onboarding"],
    ["the microphone denied", bothOnboardingFlags, { ...authorized, microphone: "denied" }, "onboarding"],
  ])("with %s the native reads lead to the %s", async (_, files, statuses, expected) => {
    installStoreDouble(files);
    nativeDouble.handle("get_permission_statuses", () => statuses);
    renderWindow();
    await waitFor(() => expect(screen.getByText(expected)).toBeTruthy());
    expect(screen.queryByText("Checking permissions...")).toBeNull();
  });

  it("stays at the loading screen while the permission statuses are being read", async () => {
    installStoreDouble(bothOnboardingFlags);
    nativeDouble.handle("get_permission_statuses", () => new Promise(() => undefined));
    renderWindow();
    await settle();
    expect(screen.getByText("Checking permissions...")).toBeTruthy();
  });
});
