// The time limit of a request to the account service: one the service accepted but never
// answers would otherwise hold whatever waits for it, and one of the few connections the page
// has to the service, for good.

// Long enough for a slow network, short enough that the user is not left waiting on a screen.
export const REQUEST_TIMEOUT_MS = 15_000;

const timeoutMessage = (timeoutMs: number) => `Request timed out after ${timeoutMs}ms`;

// Runs `send` under its own abort signal, which follows the caller's; when the time runs out the
// request is aborted and the call fails with the time-out error at once, whatever it waited for.
export async function underTimeLimit<T>(
  timeoutMs: number,
  callerSignal: AbortSignal | null | undefined,
  send: (signal: AbortSignal) => Promise<T>,
): Promise<T> {
  const controller = new AbortController();
  const followCaller = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) followCaller();
  callerSignal?.addEventListener("abort", followCaller, { once: true });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error(timeoutMessage(timeoutMs)));
    }, timeoutMs);
  });
  try {
    return await Promise.race([send(controller.signal), expired]);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener("abort", followCaller);
  }
}
