// Every answer of the account service is checked before it is used: an answer without a field
// the caller reads (or with one of the wrong kind) is that request's failure, shown where the
// caller shows its failures, never a fault deep inside a page or a dictation.
import type { ZodType } from "zod";

export class UnexpectedAnswerError extends Error {
  constructor(path: string, detail: string) {
    super(`The account service answered ${path} with an unexpected body: ${detail}`);
    this.name = "UnexpectedAnswerError";
  }
}

// A schema, or a guard for the few answers that are checked by hand.
export type AnswerCheck<T> = ZodType<T> | ((answer: unknown) => answer is T);

// Answers the checked value (a schema's output, with its defaults); throws UnexpectedAnswerError.
export function checkedAnswer<T>(path: string, answer: unknown, check: AnswerCheck<T>): T {
  if (typeof check === "function") {
    if (check(answer)) return answer;
    throw new UnexpectedAnswerError(path, "not the expected record");
  }
  const parsed = check.safeParse(answer);
  if (parsed.success) return parsed.data;
  const [issue] = parsed.error.issues;
  const where = issue?.path.length ? issue.path.join(".") : "the answer";
  throw new UnexpectedAnswerError(path, `${where}: ${issue?.message ?? "invalid"}`);
}
