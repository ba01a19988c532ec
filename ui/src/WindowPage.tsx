import { type ComponentType, lazy, type LazyExoticComponent, Suspense } from "react";

import type { WindowRoute } from "./routes";

// Each window fetches only the code of its own view: the main page parses nothing of the small
// windows before it paints, and a small window carries nothing of the main window.
const views: Record<WindowRoute, LazyExoticComponent<ComponentType>> = {
  "recording-overlay": lazy(() => import("./small/RecordingOverlay").then((m) => ({ default: m.RecordingOverlay }))),
  "escape-cancel-notification": lazy(() =>
    import("./small/EscapeCancelNotification").then((m) => ({ default: m.EscapeCancelNotification })),
  ),
  "transcription-notification": lazy(() =>
    import("./small/TranscriptionNotification").then((m) => ({ default: m.TranscriptionNotification })),
  ),
  "permission-restart-notification": lazy(() =>
    import("./small/PermissionRestartNotification").then((m) => ({ default: m.PermissionRestartNotification })),
  ),
  main: lazy(() => import("./mainWindow/MainWindowRoot").then((m) => ({ default: m.MainWindowRoot }))),
};

export function WindowPage({ route }: { route: WindowRoute }) {
  const View = views[route];
  return (
    <Suspense fallback={null}>
      <View />
    </Suspense>
  );
}
