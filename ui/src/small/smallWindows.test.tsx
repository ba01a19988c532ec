import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { nativeDouble } from "../test/nativeDouble";
import { renderPage, settle } from "../test/renderPage";
import { EscapeCancelNotification } from "./EscapeCancelNotification";
import { meterBarHeights, restingBarHeight } from "./LevelMeter";
import { PermissionRestartNotification } from "./PermissionRestartNotification";
import { RecordingOverlay } from "./RecordingOverlay";
import { TranscriptionNotification } from "./TranscriptionNotification";
import { clearTranscriptionNotification } from "./transcriptionNotificationClear";

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance", "requestAnimationFrame", "cancelAnimationFrame"],
  });
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__ZARN_RECORDING_OVERLAY_MODE;
  delete window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN;
});

// What the native side does for one change: the framework event, then, in a task of its
// own, the script's DOM event.
function pushBoth(event: string, payload: unknown) {
  act(() => nativeDouble.emit(event, payload));
  act(() => {
    window.dispatchEvent(new CustomEvent(`zarn-${event}`, { detail: payload }));
  });
}

function emit(event: string, payload: unknown) {
  act(() => nativeDouble.emit(event, payload));
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

describe("recording overlay", () => {
  const meterLevel = () => document.querySelector(".sw-meter")?.getAttribute("data-level");
  const pill = () => screen.getByRole("status", { name: "Recording overlay" });

  it("shows the level clamped to 0..1 and the quiet hint only for low_input true", async () => {
    renderPage(<RecordingOverlay />);
    await settle();
    expect(pill().dataset.mode).toBe("recording");
    emit("recording-overlay-level", { level: 1.7, input_dbfs: -3, low_input: 1 });
    expect(meterLevel()).toBe("1");
    expect(screen.queryByText("Microphone input is quiet")).toBeNull();
    emit("recording-overlay-level", { level: -0.2, low_input: true });
    expect(screen.getByText("Microphone input is quiet")).toBeTruthy();
    expect(pill().dataset.variant).toBe("low-input");
  });

  it("a new recording clears the quiet hint and the meter before its first level", async () => {
    renderPage(<RecordingOverlay />);
    await settle();
    emit("recording-overlay-level", { level: 0.01, low_input: true });
    pushBoth("recording-overlay-mode", { mode: "processing" });
    expect(screen.getByText("Processing")).toBeTruthy();
    pushBoth("recording-overlay-mode", { mode: "recording" });
    expect(screen.queryByText("Microphone input is quiet")).toBeNull();
    expect(meterLevel()).toBe("0");
  });

  it("starts in the mode pushed before it loaded", async () => {
    window.__ZARN_RECORDING_OVERLAY_MODE = "processing";
    renderPage(<RecordingOverlay />);
    expect(pill().dataset.variant).toBe("processing");
    expect(screen.getByText("Processing")).toBeTruthy();
  });

  it("says it takes longer after 5 s of processing, not restarted by the duplicate change", async () => {
    renderPage(<RecordingOverlay />);
    await settle();
    pushBoth("recording-overlay-mode", { mode: "processing" });
    const lit = () => [...document.querySelectorAll(".sw-progress-dot")].findIndex((dot) => dot.getAttribute("data-lit") === "true");
    expect(lit()).toBe(0);
    advance(180);
    expect(lit()).toBe(1);
    advance(360);
    expect(lit()).toBe(0);
    advance(4000);
    pushBoth("recording-overlay-mode", { mode: "processing" });
    advance(460);
    expect(screen.getByText("Taking longer than usual")).toBeTruthy();
  });

  it("shows the copied state", async () => {
    renderPage(<RecordingOverlay />);
    await settle();
    pushBoth("recording-overlay-mode", { mode: "copied" });
    expect(pill().dataset.variant).toBe("done");
    expect(screen.getByText("Copied to clipboard")).toBeTruthy();
  });

  it("detaches its listeners when it goes away", async () => {
    const page = renderPage(<RecordingOverlay />);
    await settle();
    expect(nativeDouble.listenerCount("recording-overlay-mode")).toBe(1);
    page.unmount();
    await settle();
    expect(nativeDouble.listenerCount("recording-overlay-mode")).toBe(0);
    expect(nativeDouble.listenerCount("recording-overlay-level")).toBe(0);
  });
});

describe("level meter", () => {
  it("rests tallest in the middle and keeps every bar within 4..28 px", () => {
    expect(restingBarHeight(0)).toBe(6);
    expect(restingBarHeight(7)).toBeCloseTo(12.4);
    for (const smoothed of [0, 0.3, 1]) {
      for (let t = 0; t < 2; t += 0.05) {
        for (const height of meterBarHeights(t, smoothed)) {
          expect(height).toBeGreaterThanOrEqual(4);
          expect(height).toBeLessThanOrEqual(28);
        }
      }
    }
    // Silence still ripples; a loud level moves the middle bar up to the top.
    expect(Math.max(...meterBarHeights(Math.PI / 16, 0))).toBeGreaterThan(4);
    expect(meterBarHeights((Math.PI / 2 - 7 * 0.4) / 8, 1)[7]).toBeCloseTo(28);
  });
});

describe("escape-cancel notification", () => {
  const countdown = () => screen.queryByRole("progressbar", { name: "ESC cancel countdown" });

  it("shows a token once for both pushes, counts down and hides itself after 1.5 s", async () => {
    renderPage(<EscapeCancelNotification />);
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    pushBoth("escape-cancel-notification-show", { token: 1 });
    expect(screen.getByText("Press ESC again to cancel recording")).toBeTruthy();
    expect(countdown()?.getAttribute("aria-valuenow")).toBe("100");
    advance(750);
    expect(countdown()?.getAttribute("aria-valuenow")).toBe("50");
    pushBoth("escape-cancel-notification-show", { token: 1 });
    advance(750);
    expect(countdown()).toBeNull();
  });

  it("restarts the countdown from full for a second token", async () => {
    renderPage(<EscapeCancelNotification />);
    await settle();
    pushBoth("escape-cancel-notification-show", { token: 1 });
    advance(1000);
    pushBoth("escape-cancel-notification-show", { token: 2 });
    expect(countdown()?.getAttribute("aria-valuenow")).toBe("100");
    advance(1000);
    expect(countdown()?.getAttribute("aria-valuenow")).toBe("33");
    advance(500);
    expect(countdown()).toBeNull();
  });

  it("hides on either hide event", async () => {
    renderPage(<EscapeCancelNotification />);
    await settle();
    pushBoth("escape-cancel-notification-show", { token: 3 });
    act(() => {
      window.dispatchEvent(new CustomEvent("zarn-escape-cancel-notification-hide"));
    });
    expect(countdown()).toBeNull();
    pushBoth("escape-cancel-notification-show", { token: 4 });
    emit("escape-cancel-notification-hide", null);
    expect(countdown()).toBeNull();
  });

  it.each([
    [7, true],
    ["7", false],
  ])("a token %j left before loading shows the pill: %s", (token, shown) => {
    window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN = token;
    renderPage(<EscapeCancelNotification />);
    expect(countdown() !== null).toBe(shown);
  });
});

describe("transcription notification", () => {
  const text81 = `${"a".repeat(79)}é!`;

  beforeEach(() => {
    nativeDouble.handle("set_transcription_notification_click_regions", () => null);
    nativeDouble.handle("hide_transcription_notification", () => null);
    nativeDouble.handle("dismiss_transcription_notification", () => null);
  });

  it("shows 80 characters of a longer copyable text and copies all of it", async () => {
    nativeDouble.handle("copy_transcription_notification_text", () => null);
    renderPage(<TranscriptionNotification />);
    await settle();
    pushBoth("transcription-notification-show", { text: text81, title: "t", copyable: true, autoHideMs: null });
    expect(screen.getByText(`${"a".repeat(79)}é...`)).toBeTruthy();
    expect(nativeDouble.calls("set_transcription_notification_click_regions")).toHaveLength(1);
    const regions = nativeDouble.calls("set_transcription_notification_click_regions")[0]?.args;
    expect(Object.keys(regions ?? {}).sort()).toEqual(["copy", "dismiss"]);

    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await settle();
    expect(nativeDouble.calls("copy_transcription_notification_text")[0]?.args).toEqual({ text: text81 });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("keeps the notification when the copy fails", async () => {
    nativeDouble.handle("copy_transcription_notification_text", () => {
      throw "Clipboard is busy";
    });
    renderPage(<TranscriptionNotification />);
    await settle();
    emit("transcription-notification-show", { text: "hello", copyable: true });
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await settle();
    expect(screen.getByText("hello")).toBeTruthy();
  });

  it("dismisses with the close button", async () => {
    renderPage(<TranscriptionNotification />);
    await settle();
    emit("transcription-notification-show", { text: "hello" });
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    await settle();
    expect(screen.queryByText("hello")).toBeNull();
    expect(nativeDouble.calls("dismiss_transcription_notification")).toHaveLength(1);
  });

  it.each([
    [{ text: "x", autoHideMs: 0 }, false],
    [{ text: "x" }, false],
    [{ text: "x", auto_hide_ms: 5000 }, true],
    [{ text: "x", autoHideMs: 5000, auto_hide_ms: 0 }, true],
  ])("%j hides itself after 5 s: %s", async (payload, hides) => {
    renderPage(<TranscriptionNotification />);
    await settle();
    pushBoth("transcription-notification-show", payload);
    advance(4999);
    expect(screen.queryByText("x")).not.toBeNull();
    advance(1);
    expect(screen.queryByText("x") === null).toBe(hides);
    expect(nativeDouble.calls("hide_transcription_notification")).toHaveLength(hides ? 1 : 0);
  });

  it("gives the same notice shown again its full time, without laying it out anew", async () => {
    renderPage(<TranscriptionNotification />);
    await settle();
    const payload = { text: "API error: 503 Service Unavailable. Please try again.", autoHideMs: 3000 };
    pushBoth("transcription-notification-show", payload);
    advance(2000);
    pushBoth("transcription-notification-show", payload);
    advance(2999);
    expect(screen.queryByText(payload.text)).not.toBeNull();
    advance(1);
    expect(screen.queryByText(payload.text)).toBeNull();
    expect(nativeDouble.calls("hide_transcription_notification")).toHaveLength(1);
  });

  it("lays a copyable notice out once for its two arrivals", async () => {
    renderPage(<TranscriptionNotification />);
    await settle();
    pushBoth("transcription-notification-show", { text: "hello", autoHideMs: 5000 });
    expect(nativeDouble.calls("set_transcription_notification_click_regions")).toHaveLength(1);
  });

  it("is cleared by a framework event without text, not by such a DOM event", async () => {
    renderPage(<TranscriptionNotification />);
    await settle();
    emit("transcription-notification-show", { text: "kept" });
    act(() => {
      window.dispatchEvent(new CustomEvent("zarn-transcription-notification-show", { detail: { text: "" } }));
    });
    expect(screen.getByText("kept")).toBeTruthy();
    emit("transcription-notification-show", { title: "no text" });
    expect(screen.queryByText("kept")).toBeNull();
  });

  // The account whose text it shows signs out: the main window clears it, the page forgets the
  // notice and what the native side left beside it, and the window is hidden.
  it("forgets a shown notice when the main window clears it", async () => {
    const routed: unknown[] = [];
    nativeDouble.handle("plugin:event|emit_to", (args) => {
      routed.push(args);
      nativeDouble.emit(String(args.event), args.payload);
      return null;
    });
    renderPage(<TranscriptionNotification />);
    await settle();
    window.__ZARN_TRANSCRIPTION_NOTIFICATION = { text: "Ada's secret" };
    window.__ZARN_TRANSCRIPTION_TEXT = "Ada's secret";
    pushBoth("transcription-notification-show", { text: "Ada's secret", copyable: true });
    expect(screen.getByText("Ada's secret")).toBeTruthy();

    await act(() => clearTranscriptionNotification());
    expect(routed).toEqual([{ target: "transcription-notification", event: "transcription-notification-clear", payload: null }]);
    expect(screen.queryByRole("status")).toBeNull();
    expect(document.body.textContent).not.toContain("Ada");
    expect(window.__ZARN_TRANSCRIPTION_NOTIFICATION).toBeUndefined();
    expect(window.__ZARN_TRANSCRIPTION_TEXT).toBeUndefined();
    expect(nativeDouble.calls("hide_transcription_notification")).toHaveLength(1);
  });

  it("still hides the window when the page cannot be told, and says so", async () => {
    await expect(clearTranscriptionNotification()).rejects.toContain("plugin:event|emit_to");
    expect(nativeDouble.calls("hide_transcription_notification")).toHaveLength(1);
  });

  it("shows a passive notice whole and without buttons", async () => {
    renderPage(<TranscriptionNotification />);
    await settle();
    pushBoth("transcription-notification-show", { text: text81, copyable: false });
    expect(screen.getByText(text81)).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
    expect(nativeDouble.calls("set_transcription_notification_click_regions")).toHaveLength(0);
  });

  it("renders any text as text, markup and line separators included", async () => {
    const text = `He said "hi" </script><img src=x onerror="alert(1)"> & 'bye'\u2028next`;
    renderPage(<TranscriptionNotification />);
    await settle();
    pushBoth("transcription-notification-show", { text, copyable: false });
    const shown = document.querySelector(".sw-text");
    expect(shown?.textContent).toBe(text);
    expect(document.querySelector(".sw-page img, .sw-page script")).toBeNull();
  });
});

describe("permission-restart notification", () => {
  beforeEach(() => {
    nativeDouble.handle("hide_permission_restart_notification", () => null);
    nativeDouble.handle("plugin:process|restart", () => null);
  });

  it.each([
    ["microphone", "Microphone access is ready", "Restart the app to finish enabling microphone access."],
    ["accessibility", "Permission change detected", "Restart the app to finish applying this permission change."],
  ])("for %s says %s", async (permission, title, message) => {
    renderPage(<PermissionRestartNotification />);
    await settle();
    pushBoth("permission-restart-notification-show", { permission });
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText(message, { exact: false })).toBeTruthy();
  });

  it("Later asks the native side to hide it; its hide event clears the page", async () => {
    renderPage(<PermissionRestartNotification />);
    await settle();
    pushBoth("permission-restart-notification-show", { permission: "microphone" });
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    await settle();
    expect(nativeDouble.calls("hide_permission_restart_notification")).toHaveLength(1);
    expect(nativeDouble.calls("plugin:process|restart")).toHaveLength(0);
    pushBoth("permission-restart-notification-hide", null);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("Restart App restarts the application", async () => {
    renderPage(<PermissionRestartNotification />);
    await settle();
    emit("permission-restart-notification-show", { permission: "microphone" });
    fireEvent.click(screen.getByRole("button", { name: "Restart App" }));
    await settle();
    expect(nativeDouble.calls("plugin:process|restart")).toHaveLength(1);
  });
});
