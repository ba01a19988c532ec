// Native steps that talk to other programs (focus, surrounding text, paste) can hang when
// those programs do; a dictation must not hang with them.
export const STEP_LIMIT_MS = 3_000;

export class AsyncStepTimeoutError extends Error {
  constructor(readonly label: string) {
    super(`${label} timed out`);
    this.name = "AsyncStepTimeoutError";
  }
}

export function runWithStepLimit<T>(step: Promise<T>, label: string, limitMs = STEP_LIMIT_MS): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new AsyncStepTimeoutError(label)), limitMs);
    step.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

export function isStepTimeout(error: unknown): error is AsyncStepTimeoutError {
  return error instanceof AsyncStepTimeoutError;
}
