// The notices a dictation shows through the transcription notification window.
import { logRecordingFlow } from "../flow/recordingFlow";
import { nativeDictation } from "./nativeDictation";
import { isStepTimeout, runWithStepLimit } from "./stepLimit";

const NOTIFICATION_STEP = "Show transcription notification";

// Not copyable, hidden after a while; answers whether it was shown.
export async function showPassiveNotice(title: string, text: string, autoHideMs = 3_000): Promise<boolean> {
  try {
    await runWithStepLimit(nativeDictation.showNotification({ copyable: false, autoHideMs, title, text }), NOTIFICATION_STEP);
    logRecordingFlow("toggle-notification-shown", { mode: "passive", title });
    return true;
  } catch (error) {
    if (isStepTimeout(error)) logRecordingFlow("toggle-notification-timeout", { mode: "passive", title });
    return false;
  }
}

async function showCopyableNotice(text: string, autoHideMs: number | undefined, details: Record<string, unknown> | undefined) {
  try {
    await runWithStepLimit(
      nativeDictation.showNotification(autoHideMs === undefined ? { text } : { text, autoHideMs }),
      NOTIFICATION_STEP,
    );
  } catch (error) {
    if (isStepTimeout(error)) {
      logRecordingFlow("toggle-notification-timeout", details);
      return;
    }
    // The window's own failure is not the dictation's: the text is on the clipboard already.
  }
  logRecordingFlow("toggle-notification-shown", details);
}

// A dictation started from another program fails where the user is looking: the same text as
// the main window's alert, in a notice (the titles only name the notice in the flow log).
const FAILURE_TITLES = {
  start: "Recording could not start",
  stop: "Recording could not stop",
  transcription: "Transcription failed",
} as const;

export function showFailureNotice(kind: keyof typeof FAILURE_TITLES, message: string): void {
  void showPassiveNotice(FAILURE_TITLES[kind], message);
}

// After the copy fallback: the text stays visible until the user copies or dismisses it.
export function showCopyFallbackNotice(text: string): Promise<void> {
  return showCopyableNotice(text, undefined, undefined);
}

// After a paste that only the browser-engine check vouched for.
export function showSafetyNetNotice(text: string): Promise<void> {
  return showCopyableNotice(text, 5_000, { mode: "chromium-safety-net" });
}
