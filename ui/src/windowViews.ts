import type { ComponentType } from "react";

import type { WindowRoute } from "./routes";

// Each window fetches only the code of its own view: the main page parses nothing of the small
// windows before it paints, and a small window carries nothing of the main window.
const loaders: Record<WindowRoute, () => Promise<ComponentType>> = {
  "recording-overlay": () => import("./small/RecordingOverlay").then((m) => m.RecordingOverlay),
  "escape-cancel-notification": () => import("./small/EscapeCancelNotification").then((m) => m.EscapeCancelNotification),
  "transcription-notification": () =>
    import("./small/TranscriptionNotification").then((m) => m.TranscriptionNotification),
  "permission-restart-notification": () =>
    import("./small/PermissionRestartNotification").then((m) => m.PermissionRestartNotification),
  main: () => import("./mainWindow/MainWindowRoot").then((m) => m.MainWindowRoot),
};

// The view's code, fetched while the rest of the page's start-up code loads.
export function loadWindowView(route: WindowRoute): Promise<ComponentType> {
  return loaders[route]();
}
