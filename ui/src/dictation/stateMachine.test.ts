import { describe, expect, it, vi } from "vitest";

import { type RecordingEvent, RecordingStateMachine, type RecordingState } from "./stateMachine";
import { AsyncStepTimeoutError, runWithStepLimit } from "./stepLimit";

const events: Record<RecordingEvent["type"], RecordingEvent> = {
  START_RECORDING: { type: "START_RECORDING" },
  STOP_RECORDING: { type: "STOP_RECORDING" },
  CANCEL: { type: "CANCEL" },
  TRANSCRIPTION_COMPLETE: { type: "TRANSCRIPTION_COMPLETE", text: "" },
  TRANSCRIPTION_ERROR: { type: "TRANSCRIPTION_ERROR", error: "x" },
};

function machineIn(state: RecordingState): RecordingStateMachine {
  const machine = new RecordingStateMachine();
  if (state !== "idle") machine.send(events.START_RECORDING);
  if (state === "transcribing") machine.send(events.STOP_RECORDING);
  return machine;
}

describe("RecordingStateMachine", () => {
  it.each([
    ["idle", "START_RECORDING", "recording"],
    ["idle", "CANCEL", null],
    ["idle", "STOP_RECORDING", null],
    ["recording", "STOP_RECORDING", "transcribing"],
    ["recording", "CANCEL", "idle"],
    ["recording", "START_RECORDING", null],
    ["recording", "TRANSCRIPTION_COMPLETE", null],
    ["transcribing", "TRANSCRIPTION_COMPLETE", "idle"],
    ["transcribing", "TRANSCRIPTION_ERROR", "idle"],
    ["transcribing", "CANCEL", "idle"],
    ["transcribing", "STOP_RECORDING", null],
  ] as const)("%s + %s -> %s", (from, type, to) => {
    const machine = machineIn(from);
    const listener = vi.fn();
    machine.subscribe(listener);
    machine.send(events[type]);
    expect(machine.getState()).toBe(to ?? from);
    expect(listener).toHaveBeenCalledTimes(to ? 1 : 0);
    if (to) expect(listener).toHaveBeenCalledWith(to, events[type]);
  });

  it("calls listeners in the order they were added and stops calling a removed one", () => {
    const machine = new RecordingStateMachine();
    const calls: string[] = [];
    machine.subscribe(() => calls.push("first"));
    const remove = machine.subscribe(() => calls.push("second"));
    machine.send(events.START_RECORDING);
    remove();
    machine.send(events.CANCEL);
    expect(calls).toEqual(["first", "second", "first"]);
  });
});

describe("runWithStepLimit", () => {
  it("passes the step's answer and error through, and times out after 3,000 ms with the label", async () => {
    vi.useFakeTimers();
    await expect(runWithStepLimit(Promise.resolve(7), "Paste")).resolves.toBe(7);
    await expect(runWithStepLimit(Promise.reject(new Error("no window")), "Paste")).rejects.toThrow("no window");
    const hanging = runWithStepLimit(new Promise(() => undefined), "Paste");
    const caught = hanging.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(2_999);
    await vi.advanceTimersByTimeAsync(1);
    const error = await caught;
    expect(error).toBeInstanceOf(AsyncStepTimeoutError);
    expect((error as Error).message).toBe("Paste timed out");
    vi.useRealTimers();
  });
});
