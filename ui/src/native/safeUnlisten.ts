// Detaches a native-event listener whose registration may still be on its way. A failed
// detach (the web view tearing down, the bridge gone) must never break the caller.
import { addCrashBreadcrumb } from "../crash/crashReports";
import type { Unlisten } from "./bridge";

export function safeUnlisten(registration: Promise<Unlisten>, eventName: string): void {
  registration
    .then((unlisten) => unlisten())
    .catch((error: unknown) =>
      addCrashBreadcrumb({
        category: "native-event",
        level: "warning",
        message: `safeUnlisten: failed to detach "${eventName}" listener during teardown`,
        data: { error: error instanceof Error ? error.message : String(error) },
      }),
    );
}
