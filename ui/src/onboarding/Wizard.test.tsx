import { act, fireEvent, screen } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { PermissionSnapshot } from "../mainWindow/gates";
import { nativeDouble } from "../test/nativeDouble";
import { renderPage, settle } from "../test/renderPage";
import type { WizardHotkeyControlProps } from "./hotkeyControl";
import { GRANTED, MIC_DENIED } from "./testing/nativePermissions";
import { Wizard, type WizardProps } from "./Wizard";

// Stands in for the settings pages' capture control: shows the trigger, and reports a
// capture when clicked.
function FakeHotkeyControl({ hotkey, label, onCaptureStateChange }: WizardHotkeyControlProps) {
  useEffect(() => () => onCaptureStateChange({ capturing: false, error: null }), [onCaptureStateChange]);
  return (
    <button type="button" aria-label={label} onClick={() => onCaptureStateChange({ capturing: true, error: null })}>
      {hotkey}
    </button>
  );
}

function renderWizard(snapshot: PermissionSnapshot, overrides: Partial<WizardProps> = {}) {
  const props: WizardProps = {
    permissionSnapshot: snapshot,
    permissionsPending: false,
    restartRequiredPermission: null,
    onOpenPermissionSettings: vi.fn(),
    onRestartApp: vi.fn(),
    onDismissRestartPrompt: vi.fn(),
    recordingTrigger: "right_control",
    hotkey: "CommandOrControl+Shift+Space",
    formattedDictationTrigger: "shortcut",
    formattedDictationHotkey: "CommandOrControl+Shift+F",
    updateSettings: vi.fn(async () => true),
    onComplete: vi.fn(async () => true),
    demoClient: {
      request: vi.fn(async () => Promise.reject(new Error("no token today"))),
      upload: vi.fn(async () => ({ demo: { text: "Could you pick up milk and eggs? Thanks." } })) as never,
    },
    defaultRelayUrl: "ws://127.0.0.1:13399",
    hotkeySupport: { Control: FakeHotkeyControl, triggerName: (trigger) => (trigger === "right_control" ? "Right Control" : "") },
    ...overrides,
  };
  const view = renderPage(<Wizard {...props} />);
  return { props, view };
}

const primary = () => screen.getByRole("button", { name: /^(Start setup|Continue|Add and continue|Enter ZARN Voice)$/ });
const heading = () => screen.getByRole("heading", { level: 1 });
async function click(element: HTMLElement) {
  fireEvent.click(element);
  await settle();
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  // Texts appear whole under reduced motion, so nothing waits for the typing effect.
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: query.includes("reduce") }));
  nativeDouble.handle("plugin:window|set_size", () => null);
  nativeDouble.handle("ensure_hotkey_modifier_listener", () => null);
  nativeDouble.handle("start_recording", () => ({ sample_rate: 16000 }));
  nativeDouble.handle("stop_recording", () => ({ file_path: "/rec/a.wav", raw_file_path: null }));
  nativeDouble.handle("cancel_recording", () => null);
  nativeDouble.handle("read_recording_file", () => [1, 2]);
  nativeDouble.handle("delete_recording_file", () => null);
});

describe("the setup wizard", () => {
  it("walks from the welcome through the permissions and the hotkey to a finished practice", async () => {
    renderWizard(GRANTED);
    await settle();
    expect(heading().textContent).toBe("Speak, and your thoughts become text");
    expect(screen.getByText("Say it however it comes out, and it turns into clear, organized text.")).toBeTruthy();
    expect(screen.getByText("1 / 6")).toBeTruthy();
    expect(screen.getByRole("list", { name: "Set up · Practice · Done" })).toBeTruthy();
    expect(nativeDouble.calls("plugin:window|set_size")[0]?.args).toEqual({ value: { Logical: { width: 760, height: 480 } } });

    await click(primary());
    expect(heading().textContent).toBe("Grant microphone access");
    expect(document.activeElement).toBe(heading());
    expect(screen.getByText("1 / 1")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Open System Settings" })).toBeNull();
    expect((primary() as HTMLButtonElement).disabled).toBe(false);

    await click(primary());
    expect(screen.getByText("Want a different key? Click to reset.")).toBeTruthy();
    await click(screen.getByRole("button", { name: "Hotkey" }));
    expect(screen.getByText("Listening for keys — press Esc to cancel.")).toBeTruthy();

    await click(primary());
    expect(heading().textContent).toBe("Now, do it yourself once");
    expect((primary() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Finish one dictation to continue.")).toBeTruthy();
    await click(screen.getByRole("button", { name: /Tap to start/ }));
    expect(nativeDouble.calls("start_recording").map((call) => call.args)).toEqual([{ streamPcm: false }]);
    await click(screen.getByRole("button", { name: /Recording… tap again to insert/ }));
    await settle();
    expect(screen.getByText("Could you pick up milk and eggs? Thanks.")).toBeTruthy();
    expect(nativeDouble.calls("paste_at_cursor")).toEqual([]);
    expect((primary() as HTMLButtonElement).disabled).toBe(false);

    // Going back and forth keeps the practice done.
    await click(screen.getByRole("button", { name: "Back" }));
    await click(primary());
    expect((primary() as HTMLButtonElement).disabled).toBe(false);
    // Role queries over the whole wizard are slow in jsdom when the machine is busy.
  }, 20_000);

  it("collects terms, then completes only when both flags were stored, and gives the window its size back", async () => {
    const onComplete = vi.fn(async () => true).mockResolvedValueOnce(false);
    const { props, view } = renderWizard(GRANTED, { onComplete });
    await settle();
    await click(screen.getByRole("button", { name: "Skip guide" }));
    await click(screen.getByRole("button", { name: "Back" }));
    expect(primary().textContent).toBe("Add and continue");
    const input = screen.getByRole("textbox", { name: "Type a name or term, e.g. ZARN" });
    fireEvent.change(input, { target: { value: " Figma " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await click(screen.getByRole("button", { name: "Remove: ZARN" }));
    expect([...document.querySelectorAll(".wz-chip")].map((item) => item.textContent)).toEqual(["Deri Voz×", "Figma×"]);

    await click(primary());
    expect(primary().textContent).toBe("Enter ZARN Voice");
    await click(primary());
    expect(screen.getByRole("alert").textContent).toBe("Couldn't finish setup. Please try again.");
    await click(primary());
    expect(onComplete).toHaveBeenCalledTimes(2);
    expect(props.updateSettings).not.toHaveBeenCalled();

    view.unmount();
    expect(nativeDouble.calls("plugin:window|set_size").at(-1)?.args).toEqual({ value: { Logical: { width: 950, height: 700 } } });
  });

  it("opens at the permissions while a restart is pending, and holds there until the prompt is answered", async () => {
    const { props } = renderWizard(GRANTED, { restartRequiredPermission: "microphone" });
    await settle();
    expect(heading().textContent).toBe("Grant microphone access");
    expect(screen.getByText("Restart the app to finish enabling microphone access.")).toBeTruthy();
    expect((primary() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText("Grant both permissions to continue.")).toBeNull();
    await click(screen.getByRole("button", { name: "Continue Setup" }));
    await click(screen.getByRole("button", { name: "Restart App" }));
    expect(props.onDismissRestartPrompt).toHaveBeenCalledTimes(1);
    expect(props.onRestartApp).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["with the microphone missing, to the permissions", MIC_DENIED, "Grant microphone access", true],
    ["with everything granted, to the end", GRANTED, "You're ready — dictate anywhere, anytime", false],
  ])("skips %s", async (_name, snapshot, title, blocked) => {
    const { props } = renderWizard(snapshot);
    await settle();
    await click(screen.getByRole("button", { name: "Skip guide" }));
    expect(heading().textContent).toBe(title);
    expect((primary() as HTMLButtonElement).disabled).toBe(blocked);
    if (blocked) {
      expect(screen.getByText("Grant both permissions to continue.")).toBeTruthy();
      await click(screen.getByRole("button", { name: "Open System Settings" }));
      expect(props.onOpenPermissionSettings).toHaveBeenCalledWith("microphone");
    }
  });

  it.each([
    ["Win32", "Settings > Privacy & security > Microphone"],
    ["Linux x86_64", null],
  ])("on %s the missing microphone's row names the settings place %j", async (platform, hint) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    renderWizard(MIC_DENIED);
    await settle();
    await click(screen.getByRole("button", { name: "Skip guide" }));
    expect(heading().textContent).toBe("Grant microphone access");
    expect(document.querySelector(".wz-hint")?.textContent ?? null).toBe(hint);
  });
});

// Keeps act() warnings out of the output for state set after a test ends.
afterEach(async () => {
  await act(async () => undefined);
});
