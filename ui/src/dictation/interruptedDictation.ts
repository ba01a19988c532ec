// A dictation whose page went away (the renderer crashed or was killed, the program was ended)
// cannot go on: the page that comes back knows nothing of it, and the native side has ended its
// recording and removed its files. Two marks in the page's storage let that page make good on
// what the user said instead of losing it without a word:
// - the phase of the dictation under way, from the press that starts it until its text is in:
//   the dictation is then lost, and the page names it to the user;
// - the texts that are in but not yet delivered (pasted or copied): the page copies them.
import { storageKeys } from "../settings/storageKeys";

type MarkStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export type UnderwayPhase = "recording" | "transcribing";

const pageStorage = (): MarkStorage | null => (typeof window === "undefined" ? null : window.localStorage);

// Storage failures are ignored: the marks only serve to make good afterwards.
function attempt(work: () => void): void {
  try {
    work();
  } catch {
    // Nothing to make good on then.
  }
}

export function markDictationUnderway(phase: UnderwayPhase, storage = pageStorage()): void {
  attempt(() => storage?.setItem(storageKeys.dictationUnderway, phase));
}

export function clearDictationUnderway(storage = pageStorage()): void {
  attempt(() => storage?.removeItem(storageKeys.dictationUnderway));
}

// At page load: the phase the page before this one ended in with a dictation under way, if it
// did. Answers once. A mark without a known phase (an older version's) was a transcription.
export function takeInterruptedDictation(storage = pageStorage()): UnderwayPhase | null {
  let mark: string | null = null;
  attempt(() => {
    mark = storage?.getItem(storageKeys.dictationUnderway) ?? null;
  });
  if (mark === null) return null;
  clearDictationUnderway(storage);
  return mark === "recording" ? "recording" : "transcribing";
}

export interface UndeliveredText {
  id: string;
  text: string;
}

function readUndelivered(storage: MarkStorage | null): UndeliveredText[] {
  let stored: unknown = null;
  attempt(() => {
    stored = JSON.parse(storage?.getItem(storageKeys.undeliveredTexts) ?? "[]");
  });
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (entry): entry is UndeliveredText =>
      typeof entry === "object" && entry !== null && typeof entry.id === "string" && typeof entry.text === "string",
  );
}

function writeUndelivered(entries: UndeliveredText[], storage: MarkStorage | null): void {
  attempt(() => {
    if (entries.length === 0) storage?.removeItem(storageKeys.undeliveredTexts);
    else storage?.setItem(storageKeys.undeliveredTexts, JSON.stringify(entries));
  });
}

// A finished text waits for its delivery.
export function keepUndelivered(entry: UndeliveredText, storage = pageStorage()): void {
  writeUndelivered([...readUndelivered(storage), entry], storage);
}

// Its delivery ended, whichever way.
export function forgetUndelivered(id: string, storage = pageStorage()): void {
  writeUndelivered(
    readUndelivered(storage).filter((entry) => entry.id !== id),
    storage,
  );
}

// At page load: the texts the page before this one never delivered, in the order they arrived.
// Answers once.
export function takeUndeliveredTexts(storage = pageStorage()): string[] {
  const entries = readUndelivered(storage);
  writeUndelivered([], storage);
  return entries.map((entry) => entry.text);
}
