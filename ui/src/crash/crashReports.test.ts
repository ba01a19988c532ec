import { beforeEach, describe, expect, it, vi } from "vitest";

import type { CrashReportSettings } from "../config/buildConfig";
import type { CrashBreadcrumb, CrashClientOptions, CrashEventContext, CrashReportClient, CrashUser } from "./client";

class FakeClient implements CrashReportClient {
  breadcrumbs: CrashBreadcrumb[] = [];
  users: (CrashUser | null)[] = [];
  messages: { message: string; context: CrashEventContext }[] = [];
  flushes: number[] = [];
  constructor(readonly options: CrashClientOptions) {}
  addBreadcrumb(breadcrumb: CrashBreadcrumb) {
    this.breadcrumbs.push(breadcrumb);
  }
  setUser(user: CrashUser | null) {
    this.users.push(user);
  }
  captureMessage(message: string, context: CrashEventContext) {
    this.messages.push({ message, context });
  }
  captureRenderError() {}
  async flush(timeoutMs: number) {
    this.flushes.push(timeoutMs);
    return true;
  }
}

const enabled: CrashReportSettings = {
  address: "https://key@reports.example.test/1",
  enabled: true,
  environment: "production",
  release: "desktop@1.3.3",
  tracesSampleRate: 0,
  sessionReplaySampleRate: 0,
  errorReplaySampleRate: 0,
};

let crash: typeof import("./crashReports");
let paste: typeof import("./pasteFallbackReport");
let flow: typeof import("../flow/recordingFlow");
let safe: typeof import("../native/safeUnlisten");
let native: typeof import("../test/nativeDouble")["nativeDouble"];
let fake: FakeClient | undefined;
const factory = (options: CrashClientOptions) => (fake = new FakeClient(options));

beforeEach(async () => {
  vi.resetModules();
  fake = undefined;
  crash = await import("./crashReports");
  paste = await import("./pasteFallbackReport");
  flow = await import("../flow/recordingFlow");
  safe = await import("../native/safeUnlisten");
  // The bridge module is the double, re-created with the modules that use it.
  native = ((await import("../native/bridge")) as unknown as typeof import("../test/nativeDouble")).nativeDouble;
});

describe("crash reports", () => {
  it("stay off and record nothing when the build does not enable them", async () => {
    expect(crash.initCrashReports({ ...enabled, enabled: false }, factory)).toBe(false);
    crash.addCrashBreadcrumb({ category: "x", level: "info", message: "m" });
    crash.setCrashReportUser({ id: 7 });
    expect(await crash.sendCrashMessage("m", { level: "warning" })).toBe(false);
    expect(await paste.reportPasteFallback({ reason: "paste_failed", transcriptionLength: 3 })).toBe(false);
    expect(fake).toBeUndefined();
    expect(crash.crashReportRootOptions()).toEqual({});
  });

  it("start once with the build's settings", () => {
    expect(crash.initCrashReports(enabled, factory)).toBe(true);
    const first = fake;
    expect(crash.initCrashReports(enabled, factory)).toBe(true);
    expect(fake).toBe(first);
    expect(fake?.options).toEqual({
      address: enabled.address,
      environment: "production",
      release: "desktop@1.3.3",
      tracesSampleRate: 0,
      sessionReplaySampleRate: 0,
      errorReplaySampleRate: 0,
    });
    expect(Object.keys(crash.crashReportRootOptions()).sort()).toEqual([
      "onCaughtError",
      "onRecoverableError",
      "onUncaughtError",
    ]);
  });

  it("identify the user by decimal id and email, or nobody", () => {
    crash.initCrashReports(enabled, factory);
    crash.setCrashReportUser({ id: 42, email: "a@example.test" });
    crash.setCrashReportUser({ id: 43, email: null });
    crash.setCrashReportUser(null);
    expect(fake?.users).toEqual([{ id: "42", email: "a@example.test" }, { id: "43" }, null]);
  });

  it("record a warning breadcrumb when a listener cannot be detached", async () => {
    crash.initCrashReports(enabled, factory);
    safe.safeUnlisten(
      Promise.resolve(() => {
        throw new Error("web view gone");
      }),
      "recording-overlay-mode",
    );
    const detached = vi.fn();
    safe.safeUnlisten(Promise.resolve(detached), "recording-overlay-level");
    await vi.waitFor(() => expect(fake?.breadcrumbs).toHaveLength(1));
    expect(fake?.breadcrumbs[0]).toEqual({
      category: "native-event",
      level: "warning",
      message: 'safeUnlisten: failed to detach "recording-overlay-mode" listener during teardown',
      data: { error: "web view gone" },
    });
    expect(detached).toHaveBeenCalledOnce();
  });
});

describe("paste fallback report", () => {
  beforeEach(() => {
    native.handle("get_desktop_runtime_info", () => ({ version: "1.3.3", target: "linux", arch: "x86_64" }));
  });

  it("carries the runtime, the diagnostics, the focused app and the last 40 flow events", async () => {
    crash.initCrashReports(enabled, factory);
    native.handle("get_paste_diagnostics", () => ({
      pasteStrategy: "clipboard_ctrl_v",
      currentInputSourceId: "xkb:us",
      currentInputSourceIsIme: false,
      clipboardRestoreDelayMs: 250,
      willSwitchToQwerty: false,
    }));
    for (let i = 0; i < 45; i += 1) flow.logRecordingFlow("toggle-paste-started", { i });
    window.location.hash = "#main";

    await paste.reportPasteFallback({
      reason: "paste_failed",
      errorMessage: "XTest unavailable",
      transcriptionLength: 12,
      focusedApp: { appName: "gedit", bundleId: "gedit" },
    });

    expect(fake?.messages).toHaveLength(1);
    const { message, context } = fake!.messages[0]!;
    expect(message).toBe("Desktop paste fallback");
    expect(context.level).toBe("warning");
    expect(context.tags).toEqual({
      report_type: "paste_fallback",
      app_client: "desktop",
      paste_reason: "paste_failed",
      focused_bundle_id: "gedit",
      input_source_id: "xkb:us",
    });
    expect(context.contexts?.desktop_runtime).toEqual({ version: "1.3.3", target: "linux", arch: "x86_64" });
    expect(context.contexts?.desktop_paste_fallback).toMatchObject({
      appDisplayName: "ZARN Voice",
      currentHash: "#main",
      errorMessage: "XTest unavailable",
      lastTranscriptionLength: 12,
      recordingFlowEventCount: 40,
    });
    expect(context.contexts?.focused_app).toEqual({ appName: "gedit", bundleId: "gedit", websiteDomain: "" });
    const events = context.contexts?.recording_flow?.events as { details: { i: number } }[];
    expect(events.map((event) => event.details.i)).toEqual(Array.from({ length: 40 }, (_, i) => i + 5));
    expect(fake?.flushes).toEqual([500]);
  });

  it("fills in empty diagnostics when the native side cannot give them", async () => {
    crash.initCrashReports(enabled, factory);
    native.handle("get_paste_diagnostics", () => {
      throw "diagnostics unavailable";
    });
    await paste.reportPasteFallback({ reason: "no_focus", transcriptionLength: 0 });
    const { context } = fake!.messages[0]!;
    expect(context.tags).not.toHaveProperty("input_source_id");
    expect(context.tags).not.toHaveProperty("focused_bundle_id");
    expect(context.contexts?.paste_diagnostics).toEqual({
      pasteStrategy: "",
      currentInputSourceId: "",
      currentInputSourceIsIme: false,
      clipboardRestoreDelayMs: 0,
      willSwitchToQwerty: false,
    });
  });
});
