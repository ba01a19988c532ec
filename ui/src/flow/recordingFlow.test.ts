import { beforeEach, describe, expect, it, vi } from "vitest";

type FlowModule = typeof import("./recordingFlow");

// A fresh module per test: the trail lives as long as the page.
let flow: FlowModule;
beforeEach(async () => {
  vi.resetModules();
  flow = await import("./recordingFlow");
  delete window.__ZARN_RECORDING_FLOW_DEBUG_ENABLED__;
  delete window.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__;
});

describe("recording flow log", () => {
  it("keeps the newest 200 entries and answers copies", () => {
    for (let i = 1; i <= 201; i += 1) flow.logRecordingFlow("toggle-requested", { i });
    const trail = flow.getRecordingFlowEvents();
    expect(trail).toHaveLength(200);
    expect(trail[0]?.details).toEqual({ i: 2 });
    expect(trail[199]?.details).toEqual({ i: 201 });

    flow.logRecordingFlow("toggle-stop-recording");
    expect(trail).toHaveLength(200);
    expect(trail[199]?.details).toEqual({ i: 201 });
  });

  it("writes an entry with a timestamp, empty details by default, and announces it", () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_123);
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(flow.RECORDING_FLOW_EVENT, listener);
    const entry = flow.logRecordingFlow("recording-cancelled");
    window.removeEventListener(flow.RECORDING_FLOW_EVENT, listener);
    expect(entry).toEqual({ type: "recording-cancelled", timestamp: 1_700_000_000_123, details: {} });
    expect(seen).toEqual([entry]);
  });

  it.each([
    // [page global, stored flag, debug on]
    [undefined, null, false],
    [undefined, "1", true],
    [undefined, "true", false],
    [false, "1", false],
    [0, "1", false],
    [true, null, true],
    ["yes", null, true],
  ])("global %j with stored flag %j gives debug output %j", (global, stored, on) => {
    if (global !== undefined) window.__ZARN_RECORDING_FLOW_DEBUG_ENABLED__ = global;
    if (stored !== null) window.localStorage.setItem(flow.RECORDING_FLOW_DEBUG_KEY, stored);
    expect(flow.isRecordingFlowDebugEnabled()).toBe(on);
    expect(flow.recordingFlowDebugHeaders()).toEqual(
      on ? { "X-Zarn-Recording-Flow-Debug": "1" } : undefined,
    );
  });

  it("prints to the console only while debug output is on", () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    flow.logRecordingFlow("toggle-paste-started");
    expect(info).not.toHaveBeenCalled();
    flow.setRecordingFlowDebugEnabled(true);
    const entry = flow.logRecordingFlow("toggle-paste-succeeded");
    expect(info).toHaveBeenCalledWith("[recording-flow]", entry);
    flow.setRecordingFlowDebugEnabled(false);
    expect(window.localStorage.getItem(flow.RECORDING_FLOW_DEBUG_KEY)).toBeNull();
  });

  it("reads debug as off when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    expect(flow.isRecordingFlowDebugEnabled()).toBe(false);
    expect(() => flow.logRecordingFlow("toggle-copy-started")).not.toThrow();
  });

  it("offers the debug switch only where the page global or a development build says so", () => {
    // Tests run outside production, so the build alone offers it.
    expect(flow.isRecordingFlowDebugToggleAvailable()).toBe(true);
    window.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__ = false;
    expect(flow.isRecordingFlowDebugToggleAvailable()).toBe(false);
  });
});
