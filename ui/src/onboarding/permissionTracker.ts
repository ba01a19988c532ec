// The main window's view of the permissions a dictation needs: read at start, polled while
// something is missing, read again whenever the window comes to the front, and the restart a
// microphone granted while the app runs may need.
import type { PermissionSnapshot } from "../mainWindow/gates";
import {
  hidePermissionRestartNotification,
  type PermissionKind,
  restartApp,
  showPermissionRestartNotification,
} from "../native/commands";
import { Observable } from "./observable";
import {
  allPermissionsGranted,
  errorText,
  getPermissionStatuses,
  onboardingFlags,
  openPermissionSettings,
  requestPermission,
} from "./permissionCommands";

// The consent prompt needs a moment before its answer shows in the statuses.
export const REQUEST_SETTLE_MS = 500;
export const POLL_INTERVAL_MS = 1_000;
// A microphone still denied this long after a request was most likely granted in the system
// settings: the running process only sees it after a restart.
export const RESTART_ASSUMED_AFTER_MS = 1_500;

export type RestartPermission = "microphone";

export interface PermissionTrackerState {
  snapshot: PermissionSnapshot | null;
  onboardingCompleted: boolean;
  loading: boolean;
  pending: boolean;
  // Kept for debugging; nothing shows it.
  error: string | null;
  restartPermission: RestartPermission | null;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class PermissionTracker extends Observable<PermissionTrackerState> {
  private previous: PermissionSnapshot | null = null;
  private requestedAt: number | null = null;
  private windowActive = true;
  private showingNotification = false;
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private live = false;

  constructor() {
    super({
      snapshot: null,
      onboardingCompleted: false,
      loading: true,
      pending: false,
      error: null,
      restartPermission: null,
    });
  }

  // Reads the flag and the statuses together; loading ends whatever the outcome.
  async load(): Promise<void> {
    const [flag, statuses] = await Promise.allSettled([
      onboardingFlags.readPermissionsDone(),
      getPermissionStatuses(),
    ]);
    const changes: Partial<PermissionTrackerState> = {
      onboardingCompleted: flag.status === "fulfilled" && flag.value,
      loading: false,
    };
    if (statuses.status === "fulfilled") Object.assign(changes, this.applySnapshot(statuses.value));
    const failure = [flag, statuses].find((result) => result.status === "rejected");
    if (failure) changes.error = errorText(failure.reason);
    this.update(changes);
  }

  async refreshPermissions(allowRestartFallback: boolean): Promise<void> {
    let snapshot: PermissionSnapshot;
    try {
      snapshot = await getPermissionStatuses();
    } catch (error) {
      this.update({ error: errorText(error) });
      return;
    }
    const changes = this.applySnapshot(snapshot);
    if (this.requestedAt !== null) {
      if (snapshot.microphone === "authorized") {
        this.requestedAt = null;
      } else if (allowRestartFallback && Date.now() - this.requestedAt >= RESTART_ASSUMED_AFTER_MS) {
        changes.restartPermission = "microphone";
        this.requestedAt = null;
      }
    }
    this.update({ ...changes, error: null });
  }

  // Behind each permission row's button: the consent prompt first, the system page when the
  // prompt did not grant it.
  async openSettings(permission: PermissionKind): Promise<void> {
    this.update({ pending: true });
    try {
      if (permission === "microphone") {
        this.requestedAt = null;
        await requestPermission("microphone");
        await sleep(REQUEST_SETTLE_MS);
        const snapshot = await getPermissionStatuses();
        this.update(this.applySnapshot(snapshot));
        if (snapshot.microphone !== "authorized") {
          this.requestedAt = Date.now();
          await openPermissionSettings("microphone");
        }
      } else {
        await openPermissionSettings(permission);
      }
      this.update({ error: null });
    } catch (error) {
      this.update({ error: errorText(error) });
    } finally {
      this.update({ pending: false });
    }
  }

  async completeOnboarding(): Promise<boolean> {
    this.update({ pending: true });
    try {
      await onboardingFlags.writePermissionsDone();
      this.update({ onboardingCompleted: true, error: null });
      return true;
    } catch (error) {
      this.update({ error: errorText(error) });
      return false;
    } finally {
      this.update({ pending: false });
    }
  }

  async restartApp(): Promise<void> {
    this.showingNotification = false;
    await hidePermissionRestartNotification().catch(() => undefined);
    await restartApp();
  }

  dismissRestartPrompt(): void {
    this.showingNotification = false;
    hidePermissionRestartNotification().catch(() => undefined);
    this.update({ restartPermission: null });
  }

  setWindowActive(active: boolean): void {
    if (active === this.windowActive) return;
    this.windowActive = active;
    this.changed();
  }

  // Loads, then follows the window's focus and visibility for as long as the main window's
  // page lives; answers the function that stops it and takes the small restart window away.
  start(win: Window = window): () => void {
    this.live = true;
    void this.load();
    const doc = win.document;
    let focused = doc.hasFocus();
    const syncActive = () => this.setWindowActive(focused && doc.visibilityState === "visible");
    const onFocus = () => {
      focused = true;
      syncActive();
      void this.refreshPermissions(true);
    };
    const onBlur = () => {
      focused = false;
      syncActive();
    };
    const onVisibility = () => {
      syncActive();
      if (doc.visibilityState === "visible") void this.refreshPermissions(true);
    };
    // A reload or close of the page runs no unmount: take the small window away then too.
    const hideNotification = () => {
      if (!this.showingNotification) return;
      this.showingNotification = false;
      hidePermissionRestartNotification().catch(() => undefined);
    };
    win.addEventListener("focus", onFocus);
    win.addEventListener("blur", onBlur);
    win.addEventListener("pagehide", hideNotification);
    doc.addEventListener("visibilitychange", onVisibility);
    syncActive();
    return () => {
      win.removeEventListener("focus", onFocus);
      win.removeEventListener("blur", onBlur);
      win.removeEventListener("pagehide", hideNotification);
      doc.removeEventListener("visibilitychange", onVisibility);
      this.live = false;
      this.stopPolling();
      hideNotification();
    };
  }

  // Compares the microphone with the previous reading: a grant during this run asks for a
  // restart, a withdrawal ends that request. The first reading never asks.
  private applySnapshot(snapshot: PermissionSnapshot): Partial<PermissionTrackerState> {
    const before = this.previous;
    let restartPermission = this.getState().restartPermission;
    if (before && before.microphone !== "authorized" && snapshot.microphone === "authorized") {
      restartPermission = "microphone";
    } else if (before?.microphone === "authorized" && snapshot.microphone !== "authorized") {
      restartPermission = null;
    }
    this.previous = snapshot;
    return { snapshot, restartPermission };
  }

  protected override changed(): void {
    this.followRestartNotification();
    this.followPolling();
    super.changed();
  }

  // The small window asks for the restart while the user is elsewhere; in front, the
  // wizard's banner asks instead.
  private followRestartNotification(): void {
    const wanted = this.getState().restartPermission === "microphone" && !this.windowActive;
    if (wanted && !this.showingNotification) {
      this.showingNotification = true;
      showPermissionRestartNotification("microphone").catch(() => undefined);
    } else if (!wanted && this.showingNotification) {
      this.showingNotification = false;
      hidePermissionRestartNotification().catch(() => undefined);
    }
  }

  private followPolling(): void {
    const state = this.getState();
    const wanted =
      this.live &&
      !state.loading &&
      (this.requestedAt !== null || state.snapshot === null || !allPermissionsGranted(state.snapshot));
    if (wanted && this.pollTimer === null) {
      this.pollTimer = setInterval(() => void this.refreshPermissions(this.requestedAt !== null), POLL_INTERVAL_MS);
    } else if (!wanted) {
      this.stopPolling();
    }
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }
}
