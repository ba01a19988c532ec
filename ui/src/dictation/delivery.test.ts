import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { RECORDING_FLOW_EVENT, type RecordingFlowEntry } from "../flow/recordingFlow";
import { nativeDouble } from "../test/nativeDouble";
import { deliverTranscription } from "./delivery";
import { handleDictationCommands } from "./testing/nativeDictationDouble";

const TEXT = "Relay text arrived";

// The delivery-decision lines written while `run` runs.
async function decisions(run: () => Promise<void>): Promise<Record<string, unknown>[]> {
  const written: Record<string, unknown>[] = [];
  const record = (event: Event) => {
    const entry = (event as CustomEvent<RecordingFlowEntry>).detail;
    if (entry.type === "toggle-delivery-decided") written.push(entry.details);
  };
  window.addEventListener(RECORDING_FLOW_EVENT, record);
  try {
    await run();
  } finally {
    window.removeEventListener(RECORDING_FLOW_EVENT, record);
  }
  return written;
}

describe("deliverTranscription", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    handleDictationCommands();
  });
  afterEach(() => vi.useRealTimers());

  // [case, paste after transcription, focused at the stop, focused now, the paste, the one line]
  // and the program's log line: its outcome and reason.
  it.each([
    ["pasted into the field focused at the stop", true, true, true, "answers", { outcome: "pasted" }, { outcome: "pasted" }],
    ["pasted when the field is focused only now", true, false, true, "answers", { outcome: "pasted" }, { outcome: "pasted" }],
    [
      "copied: pasting is off",
      false,
      true,
      true,
      "answers",
      { outcome: "copied", reason: "paste-off" },
      { outcome: "copied", reason: "pasting after a transcription is off" },
    ],
    [
      "copied: no field took text at the stop or now",
      true,
      false,
      false,
      "answers",
      { outcome: "copied", reason: "no-editable-focus", focusedNow: false, focusedAtStop: false },
      { outcome: "copied", reason: "no text field had the focus (at the stop: no, now: no)" },
    ],
    [
      "copied: the paste failed",
      true,
      true,
      true,
      "fails",
      { outcome: "copied", reason: "paste-failed", error: "XTest is gone" },
      { outcome: "copied", reason: "the paste failed: XTest is gone" },
    ],
    [
      "copied: the paste hung past its step limit",
      true,
      true,
      true,
      "hangs",
      { outcome: "copied", reason: "paste-timeout" },
      { outcome: "copied", reason: "the paste did not answer within its time" },
    ],
    [
      "copied: the target never fetched the paste",
      true,
      true,
      true,
      "unfetched",
      { outcome: "copied", reason: "paste-not-fetched" },
      { outcome: "copied", reason: "the program in front never took the pasted text" },
    ],
  ] as const)("says in one line what became of the text when %s", async (_, pasteOn, focusedAtStop, focusedNow, paste, line, logged) => {
    nativeDouble.handle("is_focused_on_input_field", () => focusedNow);
    nativeDouble.handle("paste_at_cursor", () => {
      if (paste === "fails") throw new Error("XTest is gone");
      if (paste === "unfetched") return { targetFetched: false };
      return paste === "hangs" ? new Promise(() => undefined) : null;
    });
    const written = await decisions(async () => {
      const delivered = deliverTranscription(
        { generation: 1, text: TEXT, pasteAfterTranscription: pasteOn, hadEditableFocusAtStop: focusedAtStop, focusedApp: {} },
        { isDiscarded: () => false, reportPasteFallback: async () => true },
      );
      await vi.advanceTimersByTimeAsync(3_100);
      await delivered;
    });
    expect(written).toEqual([line]);
    expect(nativeDouble.calls("log_delivery_decision").map((call) => call.args)).toEqual([logged]);
    const copied = nativeDouble.calls("copy_to_clipboard").map((call) => call.args.text);
    expect(copied).toEqual(line.outcome === "copied" ? [TEXT] : []);
  });

  // The user signs out while the copy runs: the text must not come back on screen as a notice.
  it("shows no notice when its dictation is cancelled while the copy runs", async () => {
    let discarded = false;
    nativeDouble.handle("copy_to_clipboard", () => {
      discarded = true;
      return null;
    });
    await deliverTranscription(
      { generation: 1, text: TEXT, pasteAfterTranscription: false, hadEditableFocusAtStop: false, focusedApp: {} },
      { isDiscarded: () => discarded, reportPasteFallback: async () => true },
    );
    expect(nativeDouble.calls("copy_to_clipboard")).toHaveLength(1);
    expect(nativeDouble.calls("show_transcription_notification")).toEqual([]);
  });
});
