import { fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { GateSourcesProvider, MainWindowApp } from "../mainWindow/MainWindowApp";
import { nativeDouble } from "../test/nativeDouble";
import { renderPage, settle } from "../test/renderPage";
import { OnboardingProvider, useOnboardingGateSources } from "./OnboardingProvider";
import { OnboardingScreen } from "./OnboardingScreen";
import { fakePermissions, fakeStore, GRANTED } from "./testing/nativePermissions";

const anonymousClient = { request: vi.fn(), upload: vi.fn() };
const hotkeySupport = { Control: () => null, triggerName: () => "Right Control" };

// The main window as the gate wires the onboarding in: its provider around the window, its
// sources read by the gate, its screen behind the gate.
function MainWindow() {
  return (
    <OnboardingProvider>
      <GateSourcesProvider value={() => ({ versionState: "allowed", ...useOnboardingGateSources() })}>
        <MainWindowApp
          screens={{
            update: () => <p>update screen</p>,
            onboarding: () => <OnboardingScreen anonymousClient={anonymousClient} hotkeySupport={hotkeySupport} />,
            main: () => <p>main view</p>,
          }}
        />
      </GateSourcesProvider>
    </OnboardingProvider>
  );
}

beforeEach(() => {
  vi.stubGlobal("matchMedia", () => ({ matches: true }));
  for (const name of ["set_recording_trigger", "set_action_trigger", "plugin:window|set_size"]) nativeDouble.handle(name, () => null);
  nativeDouble.handle("get_auto_start_enabled", () => false);
});

describe("the onboarding in the main window", () => {
  it("holds a first run at the wizard, and lets it into the main view once completed, for good", async () => {
    const files = fakeStore({});
    fakePermissions(GRANTED);
    const first = renderPage(<MainWindow />);
    expect(screen.getByText("Checking permissions...")).toBeTruthy();
    await settle();
    expect(screen.getByRole("heading", { name: "Speak, and your thoughts become text" })).toBeTruthy();
    expect(screen.getByText(/Tap Right Control, speak/)).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Skip guide" }));
    fireEvent.click(screen.getByRole("button", { name: "Enter ZARN Voice" }));
    await settle();
    expect(screen.getByText("main view")).toBeTruthy();
    expect(files).toEqual({
      "onboarding-store.json": { "permissions-onboarding-completed": true },
      "onboarding-wizard-store.json": { "wizard-onboarding-completed": true },
    });
    expect(nativeDouble.calls("plugin:window|set_size").at(-1)?.args).toEqual({ value: { Logical: { width: 950, height: 700 } } });

    first.unmount();
    renderPage(<MainWindow />);
    await settle();
    expect(screen.getByText("main view")).toBeTruthy();
  });
});
