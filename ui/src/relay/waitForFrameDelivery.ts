// The short wait, after the native stop, for the last audio frames to reach the relay client
// before it is told to stop: a stop sent ahead of them would cut the end of the dictation.
export interface FrameDeliveryOptions {
  timeoutMs?: number;
  pollIntervalMs?: number;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function waitForFrameDelivery(
  current: () => number,
  required: number,
  options: FrameDeliveryOptions = {},
): Promise<boolean> {
  const { timeoutMs = 250, pollIntervalMs = 5, now = Date.now, sleep = defaultSleep } = options;
  if (required < 0 || current() >= required) return true;
  const deadline = now() + timeoutMs;
  for (let left = deadline - now(); left > 0; left = deadline - now()) {
    await sleep(Math.min(pollIntervalMs, left));
    if (current() >= required) return true;
  }
  return false;
}

// The sequence number the relay must have been handed, from the native stop's answer; null
// when the answer names none and there is nothing to wait for.
export function requiredFrameSequence(stop: {
  final_pcm_frame_sequence: number | null;
  last_pcm_sequence: number | null;
}): number | null {
  if (typeof stop.final_pcm_frame_sequence === "number") return stop.final_pcm_frame_sequence - 1;
  if (typeof stop.last_pcm_sequence === "number") return stop.last_pcm_sequence;
  return null;
}
