// Where every relay transport milestone goes: the recording-flow log, the native log and, for
// anomalies, a crash report. Nothing here may disturb the dictation that produced the event.
import { crashReportsStarted, sendCrashMessage } from "../crash/crashReports";
import { logRecordingFlow } from "../flow/recordingFlow";
import { invoke } from "../native/bridge";
import { desktopRuntimeInfo } from "../native/runtimeInfo";
import { flattenTransportEvent, isRelayAnomaly, type RelayTransportEvent } from "./transportEvents";

export function persistRelayDiagnostics(event: RelayTransportEvent): Promise<unknown> {
  return invoke("log_voice_relay_diagnostics", { event: flattenTransportEvent(event) });
}

export async function reportRelayAnomaly(event: RelayTransportEvent): Promise<void> {
  if (!isRelayAnomaly(event) || !crashReportsStarted()) return;
  const runtime = await desktopRuntimeInfo();
  await sendCrashMessage("Desktop voice relay transport anomaly", {
    level: "warning",
    tags: {
      report_type: "voice_relay_transport",
      transport_event: event.type,
      client_session_id: event.snapshot.clientSessionId,
      app_client: "desktop",
    },
    contexts: {
      desktop_runtime: { version: runtime.version, target: runtime.target, arch: runtime.arch },
      voice_relay_transport: {
        eventType: event.type,
        occurredAt: new Date(event.occurredAtMs).toISOString(),
        ...event.snapshot,
      },
    },
  });
}

export function reportRelayTransportEvent(event: RelayTransportEvent): void {
  logRecordingFlow("streaming-transport-diagnostic", { eventType: event.type, ...event.snapshot });
  persistRelayDiagnostics(event).catch((error: unknown) =>
    console.warn("Failed to persist voice relay diagnostics", error),
  );
  reportRelayAnomaly(event).catch((error: unknown) => console.warn("Failed to report voice relay anomaly", error));
}
