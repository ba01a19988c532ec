import { MainWindowRoot } from "./mainWindow/MainWindowRoot";
import type { WindowRoute } from "./routes";
import { EscapeCancelNotification } from "./small/EscapeCancelNotification";
import { PermissionRestartNotification } from "./small/PermissionRestartNotification";
import { RecordingOverlay } from "./small/RecordingOverlay";
import { TranscriptionNotification } from "./small/TranscriptionNotification";

export function WindowPage({ route }: { route: WindowRoute }) {
  switch (route) {
    case "recording-overlay":
      return <RecordingOverlay />;
    case "escape-cancel-notification":
      return <EscapeCancelNotification />;
    case "transcription-notification":
      return <TranscriptionNotification />;
    case "permission-restart-notification":
      return <PermissionRestartNotification />;
    case "main":
      return <MainWindowRoot />;
  }
}
