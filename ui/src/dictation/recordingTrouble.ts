// What a dictation tells the user of trouble its recording met and survived: the microphone
// went away mid-recording, or the recording could not be saved on this computer. A notice says
// it in short, the main window's alert line in full.
import type { Translate } from "./ports";

// Sent to every window by the native capture when the recording's input went away.
export const RECORDING_INPUT_LOST_EVENT = "recording-input-lost";

// Long enough to be read before it goes: it explains why the dictation ended early.
export const TROUBLE_NOTICE_MS = 8_000;

export interface InputLoss {
  reason: string;
  lostDevice: string;
  // Another input took over and the recording goes on.
  usedFallback: boolean;
  selectedDevice: string | null;
}

// `notice`: short enough for the notice's one line; `alert`: the whole story, with the reason,
// for the main window's alert line.
export interface TroubleNotice {
  title: string;
  notice: string;
  alert: string;
}

export function readInputLoss(payload: unknown): InputLoss | null {
  if (typeof payload !== "object" || payload === null) return null;
  const fields = payload as Record<string, unknown>;
  if (typeof fields.reason !== "string") return null;
  return {
    reason: fields.reason,
    lostDevice: typeof fields.lost_device === "string" ? fields.lost_device : "",
    usedFallback: fields.used_fallback === true,
    selectedDevice: typeof fields.selected_device === "string" ? fields.selected_device : null,
  };
}

// The recording ends with what was captured, which is transcribed.
export function inputLostNotice(t: Translate, reason: string): TroubleNotice {
  return {
    title: t("desktop:recording.inputLostTitle"),
    notice: t("desktop:recording.inputLostNotice"),
    alert: t("desktop:recording.inputLostMessage", { reason }),
  };
}

// The audio reached the relay, which transcribes it; only the file on this computer is gone.
export function recordingFileLostNotice(t: Translate, reason: string): TroubleNotice {
  return {
    title: t("desktop:recording.recordingFileLostTitle"),
    notice: t("desktop:recording.recordingFileLostNotice"),
    alert: t("desktop:recording.recordingFileLostMessage", { reason }),
  };
}
