// The report sent when a transcription could not be pasted and was copied instead: enough
// context to tell why, without the text itself.
import { getRecordingFlowEvents } from "../flow/recordingFlow";
import { commands, type PasteDiagnostics } from "../native/commands";
import { desktopRuntimeInfo } from "../native/runtimeInfo";
import { crashReportsStarted, sendCrashMessage } from "./crashReports";

const FLOW_EVENTS_KEPT = 40;

export interface PasteFallbackInput {
  reason: string;
  errorMessage?: string | null;
  transcriptionLength: number;
  focusedApp?: { appName?: string; bundleId?: string; websiteDomain?: string } | null;
}

export async function reportPasteFallback(input: PasteFallbackInput): Promise<boolean> {
  if (!crashReportsStarted()) return false;
  const runtime = await desktopRuntimeInfo();
  const diagnostics: PasteDiagnostics | null = await commands.getPasteDiagnostics().catch(() => null);
  const events = getRecordingFlowEvents().slice(-FLOW_EVENTS_KEPT);
  const focused = {
    appName: input.focusedApp?.appName ?? "",
    bundleId: input.focusedApp?.bundleId ?? "",
    websiteDomain: input.focusedApp?.websiteDomain ?? "",
  };

  const tags: Record<string, string> = {
    report_type: "paste_fallback",
    app_client: "desktop",
    paste_reason: input.reason,
  };
  if (focused.bundleId) tags.focused_bundle_id = focused.bundleId;
  if (diagnostics?.currentInputSourceId) tags.input_source_id = diagnostics.currentInputSourceId;

  return sendCrashMessage("Desktop paste fallback", {
    level: "warning",
    tags,
    contexts: {
      desktop_runtime: { version: runtime.version, target: runtime.target, arch: runtime.arch },
      desktop_paste_fallback: {
        appDisplayName: "ZARN Voice",
        currentHash: window.location.hash,
        userAgent: navigator.userAgent,
        reason: input.reason,
        errorMessage: input.errorMessage ?? "",
        lastTranscriptionLength: input.transcriptionLength,
        recordingFlowEventCount: events.length,
        sentAt: new Date().toISOString(),
      },
      focused_app: focused,
      paste_diagnostics: {
        pasteStrategy: diagnostics?.pasteStrategy ?? "",
        currentInputSourceId: diagnostics?.currentInputSourceId ?? "",
        currentInputSourceIsIme: diagnostics?.currentInputSourceIsIme ?? false,
        clipboardRestoreDelayMs: diagnostics?.clipboardRestoreDelayMs ?? 0,
        willSwitchToQwerty: diagnostics?.willSwitchToQwerty ?? false,
      },
      recording_flow: { events },
    },
  });
}
