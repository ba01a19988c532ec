// What the focused program shows around the cursor, read at the start (to match a power
// profile and prime the relay) and at the stop (to give the transcription its context).
import { logRecordingFlow } from "../flow/recordingFlow";
import { nativeDictation, type SurroundingText } from "./nativeDictation";
import { isStepTimeout, runWithStepLimit } from "./stepLimit";

export interface StartAppCapture {
  appName?: string;
  bundleId?: string;
  websiteDomain?: string;
  contextBefore?: string;
}

export interface StopContext {
  hadEditableFocusAtStop: boolean;
  contextBefore?: string;
  contextAfter?: string;
  appName?: string;
  bundleId?: string;
  websiteDomain?: string;
}

const TEXT_FIELDS = ["contextBefore", "contextAfter", "appName", "bundleId", "websiteDomain"] as const;

// Empty texts become absent.
function presentTexts(answer: SurroundingText | null, fields: readonly (keyof SurroundingText)[]): SurroundingText {
  const texts: SurroundingText = {};
  for (const field of fields) {
    const value = answer?.[field];
    if (typeof value === "string" && value !== "") texts[field] = value;
  }
  return texts;
}

async function surroundingText(label: string): Promise<SurroundingText | null> {
  // A failed query counts as a program that shows nothing.
  return runWithStepLimit(nativeDictation.getSurroundingText().catch(() => null), label);
}

async function focusedOnInput(label: string): Promise<boolean> {
  return runWithStepLimit(nativeDictation.isFocusedOnInputField().catch(() => false), label);
}

export async function captureStartApp(): Promise<StartAppCapture> {
  try {
    const answer = await surroundingText("Recording start app capture");
    return presentTexts(answer, ["appName", "bundleId", "websiteDomain", "contextBefore"]);
  } catch (error) {
    if (isStepTimeout(error)) logRecordingFlow("toggle-start-app-capture-timeout");
    return {};
  }
}

export async function captureStopContext(): Promise<StopContext> {
  const focus = focusedOnInput("Stop-time focused input check");
  const text = surroundingText("Surrounding text capture");
  // Its time-out may come while the focus answer is awaited: handled below, not unhandled.
  text.catch(() => undefined);
  let focused: boolean;
  try {
    focused = await focus;
  } catch {
    logRecordingFlow("toggle-stop-focus-check-timeout");
    // A program too busy to answer is more likely typing than not: keep the paste.
    focused = true;
  }
  let texts: SurroundingText = {};
  try {
    texts = presentTexts(await text, TEXT_FIELDS);
  } catch {
    logRecordingFlow("toggle-surrounding-text-timeout");
  }
  if (!focused) {
    try {
      focused = await focusedOnInput("Post-wake stop-time focused input check");
    } catch {
      logRecordingFlow("toggle-focus-check-timeout", { phase: "post-wake" });
    }
  }
  return { hadEditableFocusAtStop: focused, ...texts };
}
