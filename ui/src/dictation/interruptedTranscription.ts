// A dictation whose page went away while its text was on the way (the renderer crashed or was
// killed, the program was ended) cannot be finished: the page that comes back knows nothing of
// it, and the native side has removed its files. A mark kept in the page's storage while a text
// is on the way lets that page tell the user instead of losing the dictation without a word.
import { storageKeys } from "../settings/storageKeys";

type MarkStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

const pageStorage = (): MarkStorage | null => (typeof window === "undefined" ? null : window.localStorage);

// Storage failures are ignored: the mark only serves to tell the user afterwards.
function attempt(work: () => void): void {
  try {
    work();
  } catch {
    // Nothing to tell then.
  }
}

export function markTranscriptionUnderway(storage = pageStorage()): void {
  attempt(() => storage?.setItem(storageKeys.transcriptionUnderway, "1"));
}

export function clearTranscriptionUnderway(storage = pageStorage()): void {
  attempt(() => storage?.removeItem(storageKeys.transcriptionUnderway));
}

// At page load: whether the page before this one ended with a text on the way. Answers once.
export function takeInterruptedTranscription(storage = pageStorage()): boolean {
  let marked = false;
  attempt(() => {
    marked = (storage?.getItem(storageKeys.transcriptionUnderway) ?? null) !== null;
  });
  if (marked) clearTranscriptionUnderway(storage);
  return marked;
}
