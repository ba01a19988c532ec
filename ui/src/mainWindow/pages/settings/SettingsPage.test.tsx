import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { i18n } from "../../../i18n/i18n";
import { useMainWindowHotkeys } from "../../../hotkeyCapture/useHotkeyControls";
import { TranslationProvider } from "../../../i18n/useTranslation";
import { nativeDouble } from "../../../test/nativeDouble";
import { settle } from "../../../test/renderPage";
import { useSettings } from "../../../settings/useSettings";
import { usePermissionStatuses } from "./permissionStatuses";
import { SettingsPage } from "./SettingsPage";
import { SettingsPageProvider, type SettingsPageServices } from "./settingsPageContext";

type Account = Pick<SettingsPageServices, "allowUsageLogging" | "taigiVoiceEnabled" | "lastTranscription" | "onMicrophoneChosen">;

// The signed-in window's part: one settings handle, the two hotkey controls and the
// permission statuses around the page.
function Window({ account, setAllowUsageLogging }: { account: Account; setAllowUsageLogging: (allow: boolean) => Promise<unknown> }) {
  const { settings, updateSettings } = useSettings({ platform: "linux" });
  const hotkeys = useMainWindowHotkeys(settings, updateSettings, true);
  const permissions = usePermissionStatuses();
  return (
    <SettingsPageProvider value={{ ...account, settings, updateSettings, hotkeys, permissions, setAllowUsageLogging }}>
      <SettingsPage />
    </SettingsPageProvider>
  );
}

let permissionAnswer: { microphone: string; accessibility: string } | Error;
let formattedRefusal: string | null;

beforeEach(() => {
  window.localStorage.setItem("zarn-voice.settings", JSON.stringify({ recordingTrigger: "right_control", language: "en" }));
  permissionAnswer = { microphone: "denied", accessibility: "authorized" };
  formattedRefusal = null;
  nativeDouble.handle("get_auto_start_enabled", () => false);
  nativeDouble.handle("set_auto_start_enabled", () => null);
  nativeDouble.handle("set_recording_trigger", () => null);
  nativeDouble.handle("set_action_trigger", () => {
    if (formattedRefusal) throw formattedRefusal;
    return null;
  });
  nativeDouble.handle("ensure_hotkey_modifier_listener", () => null);
  nativeDouble.handle("list_input_devices", () => [{ name: "USB Mic", is_default: true }]);
  nativeDouble.handle("get_permission_statuses", () => {
    if (permissionAnswer instanceof Error) throw permissionAnswer;
    return permissionAnswer;
  });
  nativeDouble.handle("request_permission", () => null);
  nativeDouble.handle("open_permission_settings", () => null);
  window.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__ = false;
});

afterEach(async () => {
  delete window.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__;
  await i18n.changeLanguage("en");
  vi.restoreAllMocks();
});

async function renderSettings(account: Partial<Account> = {}) {
  const setAllowUsageLogging = vi.fn(async () => undefined);
  // The window's own translation instance, which the interface-language choice switches.
  render(
    <TranslationProvider translator={i18n}>
      <Window
        account={{ allowUsageLogging: undefined, taigiVoiceEnabled: false, lastTranscription: null, ...account }}
        setAllowUsageLogging={setAllowUsageLogging}
      />
    </TranslationProvider>,
  );
  await settle();
  return { setAllowUsageLogging };
}

const lastCall = (name: string) => nativeDouble.calls(name).at(-1)?.args;
const storedSettings = () => JSON.parse(window.localStorage.getItem("zarn-voice.settings") ?? "{}");

// Whole-page renders on a busy machine can outlast the default limit.
describe("settings page", { timeout: 20_000 }, () => {
  it("shows three sections in a production-like build and saves each switch and choice", async () => {
    const { setAllowUsageLogging } = await renderSettings();
    expect(screen.getAllByRole("heading", { level: 2 }).map((heading) => heading.textContent)).toEqual([
      "Voice Input",
      "General",
      "Privacy & Permissions",
    ]);
    expect(screen.getByText(/Default Right Control; click below/)).toBeTruthy();
    // A saved "en" shows as automatic; Taiwanese is not offered to this account.
    const language = screen.getByRole("combobox", { name: "Language" }) as HTMLSelectElement;
    expect(language.value).toBe("auto");
    expect(language.options).toHaveLength(1);

    fireEvent.click(screen.getByRole("switch", { name: "Paste After Transcription" }));
    fireEvent.click(screen.getByRole("switch", { name: "Launch at Login" }));
    await settle();
    expect(storedSettings()).toMatchObject({ pasteAfterTranscription: false, autoStart: true });
    expect(lastCall("set_auto_start_enabled")).toEqual({ enabled: true });

    fireEvent.click(screen.getByRole("switch", { name: "Help Improve ZARN Voice" }));
    expect(setAllowUsageLogging).toHaveBeenCalledWith(true);
  });

  it.each([
    [true, "taigi", 2],
    [false, "auto", 1],
  ])("with Taiwanese allowed %s a saved taigi shows %s", async (allowed, shown, options) => {
    window.localStorage.setItem("zarn-voice.settings", JSON.stringify({ recordingTrigger: "right_control", language: "taigi" }));
    await renderSettings({ taigiVoiceEnabled: allowed });
    const language = screen.getByRole("combobox", { name: "Language" }) as HTMLSelectElement;
    expect(language.value).toBe(shown);
    expect(language.options).toHaveLength(options);
  });

  it("switches the interface language only once its save succeeded", async () => {
    await renderSettings();
    nativeDouble.handle("set_auto_start_enabled", () => {
      throw "autostart entry is read-only";
    });
    fireEvent.change(screen.getByRole("combobox", { name: "Interface Language" }), { target: { value: "zh-TW" } });
    await settle();
    expect(window.localStorage.getItem("zarn-voice-ui-locale")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Settings");

    nativeDouble.handle("set_auto_start_enabled", () => null);
    fireEvent.change(screen.getByRole("combobox", { name: "Interface Language" }), { target: { value: "zh-TW" } });
    await settle();
    expect(window.localStorage.getItem("zarn-voice-ui-locale")).toBe("zh-TW");
    await waitFor(() => expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("設定"));
  });

  it("records the faithful trigger from a key press and shows the capture hint meanwhile", async () => {
    await renderSettings();
    const control = screen.getByRole("button", { name: "Faithful Dictation Shortcut" });
    expect(control.textContent).toBe("Right Control");
    fireEvent.click(control);
    await settle();
    expect(control.className).toBe("hotkey recording");
    expect(document.activeElement).toBe(control);
    expect(screen.getByText("Press Escape to cancel")).toBeTruthy();
    expect(nativeDouble.calls("ensure_hotkey_modifier_listener")).toHaveLength(1);

    // The keyboard hook reports the key, which the web view did not see go down.
    act(() => nativeDouble.emit("recording-modifier-capture", { code: "AltLeft", active: true }));
    expect(control.textContent).toBe("Left Alt");
    fireEvent.keyUp(window, { code: "AltLeft" });
    act(() => nativeDouble.emit("recording-modifier-capture", { code: "AltLeft", active: false, withKey: false }));
    await settle();
    expect(control.textContent).toBe("Left Alt");
    expect(lastCall("set_recording_trigger")).toEqual({ recordingTrigger: "left_option", shortcut: "CommandOrControl+Shift+Space" });
    expect(storedSettings().recordingTrigger).toBe("left_option");
    expect(screen.queryByText("Press Escape to cancel")).toBeNull();
  });

  it("a capture in the formatted control cancels the faithful one; its refused save keeps the old trigger and says so", async () => {
    await renderSettings();
    const faithful = screen.getByRole("button", { name: "Faithful Dictation Shortcut" });
    const formatted = screen.getByRole("button", { name: "Formatted Dictation Shortcut" });
    fireEvent.click(faithful);
    fireEvent.click(formatted);
    await settle();
    expect(faithful.className).toBe("hotkey");

    // The faithful right Control is reserved: the inline error shows while capturing.
    fireEvent.keyDown(window, { code: "ControlRight" });
    fireEvent.keyDown(window, { code: "KeyK" });
    expect(formatted.textContent).toBe("Already used by the faithful dictation shortcut");

    formattedRefusal = "Global shortcut Left Control+K is taken";
    fireEvent.keyUp(window, { code: "ControlRight" });
    fireEvent.click(formatted);
    fireEvent.keyDown(window, { code: "ControlLeft" });
    fireEvent.keyDown(window, { code: "KeyK" });
    await settle();
    expect(lastCall("set_action_trigger")).toMatchObject({ shortcut: "Left Control+K" });
    expect(formatted.textContent).toBe("CommandOrControl+Shift+F");
    expect(screen.getByRole("alert").textContent).toBe(
      "Couldn't register that shortcut. Pick a different key combination.",
    );
    expect(storedSettings().formattedDictationHotkey).toBeUndefined();
  });

  it("the faithful control refuses the formatted trigger's keys, says why under the rows and saves nothing", async () => {
    await renderSettings();
    const faithful = screen.getByRole("button", { name: "Faithful Dictation Shortcut" });
    fireEvent.click(faithful);
    await settle();
    const calls = nativeDouble.calls("set_recording_trigger").length;
    for (const code of ["ControlLeft", "ShiftLeft", "KeyF"]) fireEvent.keyDown(window, { code });
    for (const code of ["KeyF", "ShiftLeft", "ControlLeft"]) fireEvent.keyUp(window, { code });
    // The keyboard hook saw the same chord, the F with it.
    act(() => nativeDouble.emit("recording-modifier-capture", { code: "ControlLeft", active: true }));
    act(() => nativeDouble.emit("recording-modifier-capture", { code: "ControlLeft", active: false, withKey: true }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Already used by the formatted dictation shortcut");
    expect(faithful.className).toBe("hotkey recording");
    expect(nativeDouble.calls("set_recording_trigger")).toHaveLength(calls);
    expect(storedSettings().recordingTrigger).toBe("right_control");
  });

  it("clears a trigger: the button asks to be set and the clear button goes", async () => {
    await renderSettings();
    fireEvent.click(screen.getByRole("button", { name: "Clear Faithful Dictation Shortcut" }));
    await settle();
    expect(lastCall("set_recording_trigger")).toMatchObject({ recordingTrigger: "none" });
    expect(screen.getByRole("button", { name: "Faithful Dictation Shortcut" }).textContent).toBe("Click to set");
    expect(screen.queryByRole("button", { name: "Clear Faithful Dictation Shortcut" })).toBeNull();
  });

  it("permission rows follow the statuses, re-read on focus, and vanish after a failed read", async () => {
    await renderSettings();
    const microphone = screen.getByText("Microphone Access").closest(".zk-row") as HTMLElement;
    expect(within(microphone).getByText("Not granted")).toBeTruthy();
    // Linux has no settings place for the microphone permission to point at.
    expect(microphone.querySelector(".zk-row-description")?.textContent).toBe(
      "Allow ZARN Voice to record your voice and convert speech into text.",
    );
    // No accessibility permission on this platform.
    expect(screen.queryByText("Accessibility Access")).toBeNull();

    fireEvent.click(within(microphone).getByRole("button", { name: "Open System Settings" }));
    await settle();
    expect(lastCall("open_permission_settings")).toEqual({ permission: "microphone" });

    permissionAnswer = { microphone: "authorized", accessibility: "authorized" };
    act(() => window.dispatchEvent(new Event("focus")));
    await settle();
    expect(within(microphone).getByText("Granted")).toBeTruthy();
    expect(within(microphone).queryByRole("button")).toBeNull();

    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    permissionAnswer = new Error("consent store unreadable");
    act(() => window.dispatchEvent(new Event("focus")));
    await settle();
    expect(screen.queryByText("Microphone Access")).toBeNull();
  });

  it.each([
    ["Win32", "Allow ZARN Voice to record your voice and convert speech into text. Settings > Privacy & security > Microphone"],
    ["Linux x86_64", "Allow ZARN Voice to record your voice and convert speech into text."],
  ])("on %s the microphone row reads %j", async (platform, description) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    await renderSettings();
    const microphone = screen.getByText("Microphone Access").closest(".zk-row") as HTMLElement;
    expect(microphone.querySelector(".zk-row-description")?.textContent).toBe(description);
  });

  it("asking for a permission reads the statuses again half a second later", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      await renderSettings();
      const reads = nativeDouble.calls("get_permission_statuses").length;
      permissionAnswer = { microphone: "authorized", accessibility: "authorized" };
      fireEvent.click(screen.getByRole("button", { name: "Allow access" }));
      await settle();
      expect(lastCall("request_permission")).toEqual({ permission: "microphone" });
      expect(nativeDouble.calls("get_permission_statuses")).toHaveLength(reads);
      await act(async () => vi.advanceTimersByTimeAsync(500));
      await settle();
      expect(screen.getByText("Granted")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("the advanced section holds the last transcription, behind a closed disclosure", async () => {
    await renderSettings({ lastTranscription: "Meet at noon." });
    const toggle = screen.getByRole("button", { name: "Show advanced options" });
    expect(screen.queryByRole("textbox", { name: "Last Transcription" })).toBeNull();
    fireEvent.click(toggle);
    const text = screen.getByRole("textbox", { name: "Last Transcription" }) as HTMLTextAreaElement;
    expect(text.value).toBe("Meet at noon.");
    expect(text.readOnly).toBe(true);
    expect(screen.queryByRole("switch", { name: "Recording Flow Debug Logs" })).toBeNull();
  });

  it("offers the debug switch where the build allows it, writing the flag at once", async () => {
    window.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__ = true;
    await renderSettings();
    fireEvent.click(screen.getByRole("button", { name: "Show advanced options" }));
    const debug = screen.getByRole("switch", { name: "Recording Flow Debug Logs" }) as HTMLInputElement;
    expect(debug.checked).toBe(false);
    fireEvent.click(debug);
    expect(debug.checked).toBe(true);
    expect(window.localStorage.getItem("zarn-voice.recording-flow.debug")).toBe("1");
  });

  it("saves a microphone picked in the dialog, telling the window the user chose it", async () => {
    const onMicrophoneChosen = vi.fn();
    await renderSettings({ onMicrophoneChosen });
    fireEvent.click(screen.getByRole("button", { name: /Auto-detect|system default/ }));
    await settle();
    fireEvent.click(screen.getByRole("radio", { name: /^USB Mic/ }));
    await settle();
    expect(storedSettings()).toMatchObject({ microphoneDeviceId: "USB Mic", microphoneDeviceLabel: "USB Mic" });
    expect(screen.getByRole("button", { name: /USB Mic/ }).textContent).toContain("USB Mic");
    expect(onMicrophoneChosen).toHaveBeenCalledWith({ deviceId: "USB Mic", label: "USB Mic", source: "user" });
  });
});
