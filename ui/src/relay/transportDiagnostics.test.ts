import { describe, expect, it, vi } from "vitest";

import type { CrashEventContext } from "../crash/client";
import { initCrashReports } from "../crash/crashReports";
import { getRecordingFlowEvents } from "../flow/recordingFlow";
import { nativeDouble } from "../test/nativeDouble";
import { relayFallbackReason } from "./relayErrors";
import { reportRelayAnomaly, reportRelayTransportEvent } from "./reportTransportEvent";
import { isRelayAnomaly, type RelayTransportEvent, sanitizeCloseReason } from "./transportEvents";

const snapshot = {
  clientSessionId: "0f8fad5b-d9cb-469f-a165-70867728950e",
  elapsedMs: 12,
  connectAttempt: 1,
  readyState: null,
  framesSent: 0,
  bytesSent: 0,
  bufferedAmount: 0,
  maxBufferedAmount: 0,
  pendingFrames: 2,
};
const event = (type: RelayTransportEvent["type"], extra: object = {}): RelayTransportEvent => ({
  type,
  occurredAtMs: 1_700_000_000_000,
  snapshot: { ...snapshot, ...extra },
});

describe("relay transport diagnostics", () => {
  it.each([
    ["voice relay ready timed out", "ready_timeout"],
    ["voice relay stop timed out", "stop_timeout"],
    ["voice relay connection error", "connection_error"],
    ["voice relay closed before completing", "closed_before_final"],
    ["voice relay sent an invalid message", "invalid_response"],
    ["voice relay aborted", "relay_error"],
    ["voice relay error", "relay_error"],
    ["quota exceeded", "relay_error"],
  ])("maps the failure %j to the fallback reason %s", (message, reason) => {
    expect(relayFallbackReason(new Error(message))).toBe(reason);
  });

  it("maps a thrown non-error by its text form", () => {
    expect(relayFallbackReason("voice relay ready timed out")).toBe("ready_timeout");
  });

  it.each([
    [undefined, undefined],
    ["", undefined],
    ["   ", "redacted_non_ascii"],
    [" going away: idle/timeout_1.2 ", "going away: idle/timeout_1.2"],
    ["fermé", "redacted_non_ascii"],
    ["a".repeat(200), "a".repeat(120)],
  ])("cleans the close reason %j", (reason, cleaned) => {
    expect(sanitizeCloseReason(reason)).toBe(cleaned);
  });

  it.each([
    ["stop_ack_delayed", {}, true],
    ["start_timeout", {}, true],
    ["final_timeout", {}, true],
    ["socket_error", {}, true],
    ["socket_closed", { closeCode: 1006, closeWasClean: false }, true],
    ["socket_closed", { closeCode: 1000, closeWasClean: false }, true],
    ["socket_closed", { closeCode: 1000, closeWasClean: true }, false],
    ["socket_closed", { closeCode: 1000 }, false],
    ["ready", {}, false],
  ] as const)("%s %j is an anomaly: %s", (type, extra, anomaly) => {
    expect(isRelayAnomaly(event(type, extra))).toBe(anomaly);
  });

  it("writes the flow entry and hands the flat event to the native log, warning when it refuses", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    nativeDouble.handle("log_voice_relay_diagnostics", () => {
      throw "invalid voice relay close reason";
    });
    reportRelayTransportEvent(event("socket_opened", { socketCreatedElapsedMs: 3 }));
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("Failed to persist voice relay diagnostics", expect.anything()));
    expect(nativeDouble.calls("log_voice_relay_diagnostics")[0]?.args).toEqual({
      event: { eventType: "socket_opened", occurredAtMs: 1_700_000_000_000, ...snapshot, socketCreatedElapsedMs: 3 },
    });
    expect(Object.keys(nativeDouble.calls("log_voice_relay_diagnostics")[0]?.args.event as object).slice(0, 4)).toEqual([
      "eventType",
      "occurredAtMs",
      "clientSessionId",
      "elapsedMs",
    ]);
    expect(getRecordingFlowEvents().at(-1)).toMatchObject({
      type: "streaming-transport-diagnostic",
      details: { eventType: "socket_opened", pendingFrames: 2, readyState: null },
    });
  });

  it("sends a crash report for an anomaly only, with the event's tags and transport context", async () => {
    nativeDouble.handle("get_desktop_runtime_info", () => ({ version: "1.3.3", target: "linux", arch: "x86_64" }));
    const messages: [string, CrashEventContext][] = [];
    initCrashReports(
      {
        address: "https://reports.invalid/1",
        enabled: true,
        environment: "test",
        release: "desktop@1.3.3",
        tracesSampleRate: 0,
        sessionReplaySampleRate: 0,
        errorReplaySampleRate: 0,
      },
      () => ({
        addBreadcrumb: () => undefined,
        setUser: () => undefined,
        captureMessage: (message, context) => void messages.push([message, context]),
        captureRenderError: () => undefined,
        flush: async () => true,
      }),
    );
    await reportRelayAnomaly(event("socket_closed", { closeCode: 1000, closeWasClean: true }));
    expect(messages).toEqual([]);
    await reportRelayAnomaly(event("socket_closed", { closeCode: 1006, closeWasClean: false }));
    const [message, context] = messages[0] ?? [];
    expect(message).toBe("Desktop voice relay transport anomaly");
    expect(context?.tags).toEqual({
      report_type: "voice_relay_transport",
      transport_event: "socket_closed",
      client_session_id: snapshot.clientSessionId,
      app_client: "desktop",
    });
    expect(context?.contexts?.voice_relay_transport).toMatchObject({
      eventType: "socket_closed",
      occurredAt: "2023-11-14T22:13:20.000Z",
      closeCode: 1006,
    });
    expect(context?.contexts?.desktop_runtime).toEqual({ version: "1.3.3", target: "linux", arch: "x86_64" });
  });
});
