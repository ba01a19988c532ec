// The native start answers within a limit of its own, also when the sound server hangs. The page
// bounds it once more for what that limit cannot cover (a start queued behind a stop that hangs,
// a native half that does not answer at all): a user who pressed must hear within seconds that
// no recording runs. A start given up on may still succeed later; that recording was never shown
// to the user, so it is cancelled as soon as it answers (its stream closed, its files deleted),
// and the next start waits for that, so that it can never take such a recording over.
import { logRecordingFlow } from "../flow/recordingFlow";
import { nativeDictation } from "./nativeDictation";
import { isStepTimeout, runWithStepLimit } from "./stepLimit";

// The native start's own limit (3 s) and room for the command's way there and back on a busy
// machine.
export const START_LIMIT_MS = 5_000;
export const START_STEP_LABEL = "Recording start";
// Short enough for the one line of the start-failure notice, which shows it.
export const START_TIMED_OUT_MESSAGE = "The recording did not start within 5 s";

export class AbandonedStarts {
  private pending: Promise<void> | null = null;

  // `start` was given up on: a recording it brings up later is cancelled.
  abandon(start: Promise<unknown>): void {
    const cancelled = start.then(
      async () => {
        logRecordingFlow("recording-start-abandoned-cancelled");
        await nativeDictation.cancelRecording().catch(() => undefined);
      },
      () => undefined,
    );
    const all = (this.pending ?? Promise.resolve()).then(() => cancelled);
    this.pending = all;
    void all.then(() => {
      if (this.pending === all) this.pending = null;
    });
  }

  // Whether every start given up on has answered (and its recording is cancelled) within `limitMs`.
  async settled(limitMs: number): Promise<boolean> {
    if (!this.pending) return true;
    try {
      await runWithStepLimit(this.pending, START_STEP_LABEL, limitMs);
      return true;
    } catch {
      return false;
    }
  }
}

// Runs the native start within the limit; past it the start is given up on and fails with
// START_TIMED_OUT_MESSAGE, as it does when an earlier start given up on has not answered yet.
export async function startWithinLimit<T>(start: () => Promise<T>, abandoned: AbandonedStarts, limitMs = START_LIMIT_MS): Promise<T> {
  if (!(await abandoned.settled(limitMs))) {
    logRecordingFlow("recording-start-timeout", { waitedFor: "an earlier start" });
    throw new Error(START_TIMED_OUT_MESSAGE);
  }
  const pending = start();
  try {
    return await runWithStepLimit(pending, START_STEP_LABEL, limitMs);
  } catch (error) {
    if (!isStepTimeout(error)) throw error;
    logRecordingFlow("recording-start-timeout", { waitedFor: "the native start" });
    abandoned.abandon(pending);
    throw new Error(START_TIMED_OUT_MESSAGE);
  }
}
