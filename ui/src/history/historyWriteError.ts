// The entry of a finished dictation could not be stored (the disk is full, the database cannot
// be opened or written): the text is not in the history, which the user must be told, since the
// history is where a text is found again. Audio that could not be kept beside a stored entry is
// not this: the entry is there.
export class HistoryEntryNotSavedError extends Error {
  constructor(readonly reason: string) {
    super(`The history entry could not be stored: ${reason}`);
    this.name = "HistoryEntryNotSavedError";
  }
}

export function failureReason(error: unknown): string {
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return "unknown error";
}
