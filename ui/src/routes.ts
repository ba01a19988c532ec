// Every window loads the same page; a small window is told apart by its label in the hash.
export const SMALL_WINDOW_LABELS = [
  "recording-overlay",
  "escape-cancel-notification",
  "transcription-notification",
  "permission-restart-notification",
] as const;

export type SmallWindowLabel = (typeof SMALL_WINDOW_LABELS)[number];
export type WindowRoute = SmallWindowLabel | "main";

// Exact and case-sensitive: any other hash, the empty one included, is the main window.
export function routeForHash(hash: string): WindowRoute {
  return SMALL_WINDOW_LABELS.find((label) => hash === `#${label}`) ?? "main";
}
