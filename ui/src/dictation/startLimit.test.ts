import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { nativeDouble } from "../test/nativeDouble";
import { Recorder } from "./recorder";
import { START_LIMIT_MS, START_TIMED_OUT_MESSAGE } from "./startLimit";
import { handleDictationCommands } from "./testing/nativeDictationDouble";

const STARTED = { sample_rate: 16000, used_fallback: false };

// Native starts answered by hand, in the order they were asked for.
function heldStarts() {
  const answers: ((value: unknown) => void)[] = [];
  nativeDouble.handle("start_recording", () => new Promise((resolve) => answers.push(resolve)));
  return answers;
}

const settle = (ms = 10) => vi.advanceTimersByTimeAsync(ms);
const commands = () => nativeDouble.calls().map((call) => call.name).filter((name) => /_recording$/.test(name));
const overlayShown = () => nativeDouble.calls("set_recording_overlay_visible").some((call) => call.args.visible === true);

function recorder() {
  return new Recorder({ now: () => Date.now(), sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) });
}

beforeEach(() => {
  vi.useFakeTimers();
  handleDictationCommands();
});
afterEach(() => vi.useRealTimers());

describe("the limit of a recording start", () => {
  it("fails a start that does not answer within the limit, and cancels the recording it brings up later", async () => {
    const answers = heldStarts();
    const subject = recorder();
    const started = subject.startRecording();
    await settle(START_LIMIT_MS - 100);
    expect(subject.error).toBeNull();
    await settle(200);
    await expect(started).resolves.toBe(false);
    expect(subject.error).toBe(START_TIMED_OUT_MESSAGE);
    expect(subject.state).toBe("idle");

    // The sound server resumes: the recording nobody was shown goes at once.
    answers[0]?.(STARTED);
    await settle();
    expect(commands()).toEqual(["start_recording", "cancel_recording"]);
    expect(subject.state).toBe("idle");
    expect(overlayShown()).toBe(false);
  });

  it("starts the next recording only once the start given up on has answered and been cancelled", async () => {
    const answers = heldStarts();
    const subject = recorder();
    const first = subject.startRecording();
    await settle(START_LIMIT_MS + 100);
    await expect(first).resolves.toBe(false);

    const second = subject.startRecording();
    await settle(1_000);
    expect(commands()).toEqual(["start_recording"]);
    answers[0]?.(STARTED);
    await settle();
    expect(commands()).toEqual(["start_recording", "cancel_recording", "start_recording"]);
    answers[1]?.(STARTED);
    await expect(second).resolves.toBe(16000);
    expect(subject.state).toBe("recording");
    expect(subject.error).toBeNull();
  });

  it("fails the next start too while the start given up on has still not answered", async () => {
    heldStarts();
    const subject = recorder();
    const first = subject.startRecording();
    await settle(START_LIMIT_MS + 100);
    await expect(first).resolves.toBe(false);
    const second = subject.startRecording();
    await settle(START_LIMIT_MS + 100);
    await expect(second).resolves.toBe(false);
    expect(subject.error).toBe(START_TIMED_OUT_MESSAGE);
    expect(commands()).toEqual(["start_recording"]);
  });

  it("leaves a start given up on that fails in the end as it is: nothing to cancel", async () => {
    const failures: ((error: Error) => void)[] = [];
    nativeDouble.handle("start_recording", () => new Promise((_, reject) => failures.push(reject)));
    const subject = recorder();
    const started = subject.startRecording();
    await settle(START_LIMIT_MS + 100);
    await expect(started).resolves.toBe(false);
    failures[0]?.(new Error("The sound server did not answer within 3 s"));
    await settle();
    expect(commands()).toEqual(["start_recording"]);
  });
});
