// Puts a finished transcription where the user wants it: pasted at the cursor, or on the
// clipboard with a notification that shows it. Runs after the toggle returned, so every step
// first checks that no newer dictation has started since.
import { reportPasteFallback } from "../crash/pasteFallbackReport";
import { flowErrorText, logRecordingFlow } from "../flow/recordingFlow";
import { nativeDictation } from "./nativeDictation";
import { showCopyFallbackNotice, showSafetyNetNotice } from "./notices";
import { isStepTimeout, runWithStepLimit } from "./stepLimit";

export interface FocusedApp {
  appName?: string;
  bundleId?: string;
  websiteDomain?: string;
}

export interface DeliveryInput {
  generation: number;
  text: string;
  pasteAfterTranscription: boolean;
  hadEditableFocusAtStop: boolean;
  focusedApp: FocusedApp;
}

export interface DeliveryDeps {
  isCurrent(generation: number): boolean;
  reportPasteFallback?: typeof reportPasteFallback;
}

// Why a text was copied rather than pasted.
export type CopyReason =
  | { reason: "paste-off" }
  | { reason: "no-editable-focus"; focusedNow: boolean; focusedAtStop: boolean }
  | { reason: "paste-timeout" }
  | { reason: "paste-failed"; error: string };

// Each delivery ends in one line saying what became of its text: pasted, or copied and why.
function logDecision(details: { outcome: "pasted" } | ({ outcome: "copied" } & CopyReason)): void {
  logRecordingFlow("toggle-delivery-decided", details);
}

export async function copyFallback(text: string, why: CopyReason): Promise<void> {
  logDecision({ outcome: "copied", ...why });
  logRecordingFlow("toggle-copy-started");
  try {
    await runWithStepLimit(nativeDictation.copyToClipboard(text), "Copy transcription to clipboard");
    logRecordingFlow("toggle-copy-succeeded");
  } catch (error) {
    if (isStepTimeout(error)) logRecordingFlow("toggle-copy-timeout");
  }
  await showCopyFallbackNotice(text);
}

async function askWithLimit(step: Promise<boolean>, label: string, onTimeout: () => void, fallback: boolean) {
  try {
    return await runWithStepLimit(step, label);
  } catch (error) {
    if (isStepTimeout(error)) onTimeout();
    return fallback;
  }
}

export async function deliverTranscription(input: DeliveryInput, deps: DeliveryDeps): Promise<void> {
  const { generation, text } = input;
  if (!deps.isCurrent(generation)) return;
  if (!input.pasteAfterTranscription) {
    // The settings and profile pages promise that the text is then copied: keep that promise.
    await copyFallback(text, { reason: "paste-off" });
    return;
  }
  const report = deps.reportPasteFallback ?? reportPasteFallback;
  const sendReport = (reason: "timeout" | "error", error: unknown) => {
    report({
      reason,
      transcriptionLength: text.length,
      errorMessage: error instanceof Error ? error.message : null,
      focusedApp: input.focusedApp,
    }).catch(() => undefined);
  };
  try {
    const [focusedNow, chromiumFront, browserFront] = await Promise.all([
      askWithLimit(
        nativeDictation.isFocusedOnInputField(),
        "Focused input check",
        () => logRecordingFlow("toggle-focus-check-timeout"),
        input.hadEditableFocusAtStop,
      ),
      askWithLimit(
        nativeDictation.isFrontmostChromiumBased(),
        "Chromium frontmost check",
        () => logRecordingFlow("toggle-chromium-check-timeout"),
        false,
      ),
      askWithLimit(nativeDictation.isFrontmostChromiumBrowser(), "Chromium browser check", () => undefined, false),
    ]);
    if (!deps.isCurrent(generation)) return;
    const focused = focusedNow || input.hadEditableFocusAtStop;
    if (!focused && !chromiumFront) {
      await copyFallback(text, { reason: "no-editable-focus", focusedNow, focusedAtStop: input.hadEditableFocusAtStop });
      return;
    }
    const chromiumOnly = !focused && chromiumFront;
    logRecordingFlow("toggle-paste-started", chromiumOnly ? { chromiumOnly: true } : undefined);
    await runWithStepLimit(nativeDictation.pasteAtCursor(text), "Paste");
    logDecision({ outcome: "pasted" });
    if (!deps.isCurrent(generation)) return;
    logRecordingFlow("toggle-paste-succeeded");
    if (chromiumOnly && !browserFront) await showSafetyNetNotice(text);
  } catch (error) {
    const timedOut = isStepTimeout(error);
    if (timedOut) logRecordingFlow("toggle-paste-timeout");
    sendReport(timedOut ? "timeout" : "error", error);
    if (deps.isCurrent(generation)) {
      await copyFallback(text, timedOut ? { reason: "paste-timeout" } : { reason: "paste-failed", error: flowErrorText(error) });
    }
  }
}
