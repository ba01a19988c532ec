// Puts a finished transcription where the user wants it: pasted at the cursor, or on the
// clipboard with a notification that shows it. Runs after the toggle returned, while the user
// may already dictate the next text: a finished text is delivered all the same, and only a
// cancel (the user signing out, or being signed out) takes it back.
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
  // Whether the dictation of that generation was cancelled since its text arrived.
  isDiscarded(generation: number): boolean;
  reportPasteFallback?: typeof reportPasteFallback;
}

// The paste went out but the program the keys went to never took the text: it is not in the
// field, so it is handed over as the copy fallback.
class PasteNotFetchedError extends Error {
  constructor() {
    super("The target program did not fetch the pasted text");
    this.name = "PasteNotFetchedError";
  }
}

async function pasteAtCursor(text: string): Promise<void> {
  const answer = await runWithStepLimit(nativeDictation.pasteAtCursor(text), "Paste");
  if (typeof answer === "object" && answer !== null && (answer as { targetFetched?: unknown }).targetFetched === false) {
    throw new PasteNotFetchedError();
  }
}

// Why a text was copied rather than pasted.
export type CopyReason =
  | { reason: "paste-off" }
  | { reason: "no-editable-focus"; focusedNow: boolean; focusedAtStop: boolean }
  | { reason: "paste-not-fetched" }
  | { reason: "paste-timeout" }
  | { reason: "paste-failed"; error: string }
  | { reason: "page-gone" };

const yesNo = (value: boolean) => (value ? "yes" : "no");

// The reason as the program's log says it.
function reasonText(why: CopyReason): string {
  switch (why.reason) {
    case "paste-off":
      return "pasting after a transcription is off";
    case "no-editable-focus":
      return `no text field had the focus (at the stop: ${yesNo(why.focusedAtStop)}, now: ${yesNo(why.focusedNow)})`;
    case "paste-not-fetched":
      return "the program in front never took the pasted text";
    case "paste-timeout":
      return "the paste did not answer within its time";
    case "paste-failed":
      return `the paste failed: ${why.error}`;
    case "page-gone":
      return "the page went away before the text was delivered";
  }
}

// Each delivery ends in one line saying what became of its text: pasted, or copied and why, in
// the page's flow log and in the program's log, where it can be read after the fact.
function logDecision(details: { outcome: "pasted" } | ({ outcome: "copied" } & CopyReason)): void {
  logRecordingFlow("toggle-delivery-decided", details);
  const reason = details.outcome === "copied" ? reasonText(details) : undefined;
  nativeDictation.logDeliveryDecision(details.outcome, reason).catch(() => undefined);
}

// `stillWanted`: asked once the copy has answered; a dictation cancelled meanwhile (its account
// signed out) shows no notice, which would hold its text on screen for whoever comes next.
export async function copyFallback(text: string, why: CopyReason, stillWanted: () => boolean): Promise<void> {
  logDecision({ outcome: "copied", ...why });
  logRecordingFlow("toggle-copy-started");
  try {
    await runWithStepLimit(nativeDictation.copyToClipboard(text), "Copy transcription to clipboard");
    logRecordingFlow("toggle-copy-succeeded");
  } catch (error) {
    if (isStepTimeout(error)) logRecordingFlow("toggle-copy-timeout");
  }
  if (!stillWanted()) return;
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

function copyReasonOf(error: unknown, timedOut: boolean): CopyReason {
  if (timedOut) return { reason: "paste-timeout" };
  if (error instanceof PasteNotFetchedError) return { reason: "paste-not-fetched" };
  return { reason: "paste-failed", error: flowErrorText(error) };
}

export async function deliverTranscription(input: DeliveryInput, deps: DeliveryDeps): Promise<void> {
  const { generation, text } = input;
  if (deps.isDiscarded(generation)) return;
  const stillWanted = () => !deps.isDiscarded(generation);
  if (!input.pasteAfterTranscription) {
    // The settings and profile pages promise that the text is then copied: keep that promise.
    await copyFallback(text, { reason: "paste-off" }, stillWanted);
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
    if (deps.isDiscarded(generation)) return;
    const focused = focusedNow || input.hadEditableFocusAtStop;
    if (!focused && !chromiumFront) {
      await copyFallback(text, { reason: "no-editable-focus", focusedNow, focusedAtStop: input.hadEditableFocusAtStop }, stillWanted);
      return;
    }
    const chromiumOnly = !focused && chromiumFront;
    logRecordingFlow("toggle-paste-started", chromiumOnly ? { chromiumOnly: true } : undefined);
    await pasteAtCursor(text);
    logDecision({ outcome: "pasted" });
    logRecordingFlow("toggle-paste-succeeded");
    if (chromiumOnly && !browserFront && !deps.isDiscarded(generation)) await showSafetyNetNotice(text);
  } catch (error) {
    const timedOut = isStepTimeout(error);
    if (timedOut) logRecordingFlow("toggle-paste-timeout");
    if (error instanceof PasteNotFetchedError) logRecordingFlow("toggle-paste-not-fetched");
    sendReport(timedOut ? "timeout" : "error", error);
    if (stillWanted()) await copyFallback(text, copyReasonOf(error, timedOut), stillWanted);
  }
}

// Texts a page that went away had not delivered yet, for the page that came back: whether a
// paste of one of them reached its program cannot be known any more, so they are copied, in the
// order they were dictated, with the notice that shows them.
export function deliverAfterPageLoss(texts: string[]): Promise<void> {
  return copyFallback(texts.join(" "), { reason: "page-gone" }, () => true);
}
