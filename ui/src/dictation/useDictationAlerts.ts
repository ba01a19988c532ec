// What the dictation puts on the main window's alert line, first one first: the last start or
// stop failure (or trouble the recording survived), then the transcription error, then a text
// that could not be stored in the history. Each clears itself when its source does.
import { useCallback, useSyncExternalStore } from "react";

import type { DictationController } from "./controller";

export function useDictationAlerts(controller: DictationController): [string | null, string | null, string | null] {
  const subscribe = useCallback((listener: () => void) => controller.onChange(listener), [controller]);
  const recordingError = useSyncExternalStore(subscribe, () => controller.recorder.error);
  const transcriptionError = useSyncExternalStore(subscribe, () => controller.transcriptionError);
  const historyError = useSyncExternalStore(subscribe, () => controller.historyError);
  return [recordingError, transcriptionError, historyError];
}
