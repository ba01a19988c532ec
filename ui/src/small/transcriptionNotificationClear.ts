// Ending what the transcription notification shows when its account leaves. Hiding the window
// is not enough: the page keeps its notice across a hide and its copy button would hand the
// text to whoever shows the window next. The main window tells the page itself to forget.
import { invoke } from "../native/bridge";
import { commands } from "../native/commands";

export const TRANSCRIPTION_NOTIFICATION_WINDOW = "transcription-notification";
export const TRANSCRIPTION_NOTIFICATION_CLEAR_EVENT = "transcription-notification-clear";

declare global {
  interface Window {
    __ZARN_TRANSCRIPTION_NOTIFICATION?: unknown;
    __ZARN_TRANSCRIPTION_TEXT?: unknown;
  }
}

// In the notification's page: the values the native side left beside the last notice go too.
export function forgetPushedNotification(page: Window = window): void {
  delete page.__ZARN_TRANSCRIPTION_NOTIFICATION;
  delete page.__ZARN_TRANSCRIPTION_TEXT;
}

// From the main window: the page forgets its notice, then the window goes. Both are tried
// whatever the other's fate; the first failure is passed on.
export async function clearTranscriptionNotification(): Promise<void> {
  const [forgotten, hidden] = await Promise.allSettled([
    invoke("plugin:event|emit_to", {
      target: TRANSCRIPTION_NOTIFICATION_WINDOW,
      event: TRANSCRIPTION_NOTIFICATION_CLEAR_EVENT,
      payload: null,
    }),
    commands.hideTranscriptionNotification(),
  ]);
  for (const outcome of [forgotten, hidden]) {
    if (outcome.status === "rejected") throw outcome.reason;
  }
}
