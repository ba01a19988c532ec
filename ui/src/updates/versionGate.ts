// The main window's version gate: the policy check at start, every six hours and on focus,
// its cache, the retry after a failed first check, the 426 path, and the update it drives.
import { failureText } from "./errorText";
import { canContinue, gateReaction, gateStateForPolicy, type VersionGateState } from "./gateState";
import type { UpdateAttempt } from "./updateAttempt";
import type { Updater, UpdateInfo } from "./updater";
import {
  fetchVersionPolicy,
  isPolicyStale,
  type PolicyRequest,
  policyFromUpdateRequired,
  readCachedPolicy,
  RECHECK_PERIOD_MS,
  RETRY_AFTER_FAILURE_MS,
  type UpdateRequiredPayload,
  type VersionPolicy,
  writeCachedPolicy,
} from "./versionPolicy";

export const NO_UPDATE_AVAILABLE = "No update artifact is currently available.";

// Structurally the account client's DesktopUpdateRequiredError.
export interface UpdateRequiredError {
  payload: UpdateRequiredPayload;
}

export interface GateTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface VersionGateDeps {
  policyRequest: PolicyRequest;
  onDesktopUpdateRequired: (listener: (error: UpdateRequiredError) => void) => () => void;
  updater: Updater;
  storage: Storage;
  buildVersion: string;
  // The running version as the native side reports it.
  runtimeVersion: () => Promise<string>;
  // Only the main window checks; elsewhere every check does nothing.
  isMainWindow: boolean;
  // Attach a handler to the window's focus and to the document becoming visible.
  onActivated: (handler: () => void) => () => void;
  now?: () => number;
  timers?: GateTimers;
}

export interface VersionGateSnapshot {
  state: VersionGateState;
  canContinue: boolean;
  currentVersion: string;
  policy: VersionPolicy | null;
  error: string | null;
  progress: { downloaded: number; total: number | null } | null;
  updateInfo: UpdateInfo | null;
  updaterError: string | null;
  persistedAttempt: UpdateAttempt | null;
}

export interface VersionGate {
  getSnapshot(): VersionGateSnapshot;
  subscribe(listener: () => void): () => void;
  // Starts the schedule; answers the function that stops it.
  start(): () => void;
  checkNow(): Promise<void>;
  checkWhenStale(): Promise<void>;
  startUpdate(): Promise<void>;
  restartApp(): Promise<void>;
}

const globalTimers: GateTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export function createVersionGate(deps: VersionGateDeps): VersionGate {
  const now = deps.now ?? (() => Date.now());
  const timers = deps.timers ?? globalTimers;
  const { updater, storage } = deps;

  const cached = readCachedPolicy(storage);
  let policy: VersionPolicy | null = cached?.policy ?? null;
  let fetchedBy: string | null = cached?.fetchedBy ?? null;
  let currentVersion = deps.buildVersion;
  let error: string | null = null;
  let state: VersionGateState = gateStateForPolicy(policy, updater.getState().persistedAttempt, currentVersion);
  let snapshot: VersionGateSnapshot;
  let running: Promise<void> | null = null;
  let retry: unknown = null;
  const listeners = new Set<() => void>();

  const publish = () => {
    const updaterState = updater.getState();
    snapshot = {
      state,
      canContinue: canContinue(state),
      currentVersion,
      policy,
      error,
      progress: updaterState.progress,
      updateInfo: updaterState.updateInfo,
      updaterError: updaterState.error,
      persistedAttempt: updaterState.persistedAttempt,
    };
    for (const listener of [...listeners]) listener();
  };
  const react = () => {
    const updaterState = updater.getState();
    state = gateReaction(policy, updaterState.persistedAttempt, currentVersion, updaterState.status) ?? state;
  };
  const apply = (next: VersionPolicy | null) => {
    policy = next;
    state = gateStateForPolicy(policy, updater.getState().persistedAttempt, currentVersion);
    react();
    publish();
  };
  publish();

  let lastStatus = updater.getState().status;
  let lastPhase = updater.getState().persistedAttempt?.phase;
  updater.subscribe(() => {
    const { status, persistedAttempt } = updater.getState();
    if (status !== lastStatus || persistedAttempt?.phase !== lastPhase) {
      lastStatus = status;
      lastPhase = persistedAttempt?.phase;
      react();
    }
    publish();
  });

  const runtimeVersion = deps.runtimeVersion().then(
    (version) => {
      if (version !== currentVersion) {
        currentVersion = version;
        apply(policy);
      }
      return version;
    },
    () => currentVersion,
  );

  const scheduleRetry = () => {
    if (retry !== null) return;
    retry = timers.setTimeout(() => {
      retry = null;
      void checkNow();
    }, RETRY_AFTER_FAILURE_MS);
  };
  const cancelRetry = () => {
    if (retry === null) return;
    timers.clearTimeout(retry);
    retry = null;
  };

  const runCheck = async () => {
    const fallback = policy;
    try {
      const fetched = await fetchVersionPolicy(deps.policyRequest, () => new Date(now()));
      const version = await runtimeVersion;
      writeCachedPolicy(storage, fetched, version);
      fetchedBy = version;
      cancelRetry();
      error = null;
      apply(fetched);
    } catch (reason) {
      error = failureText(reason) ?? "Version policy check failed";
      if (fallback) {
        apply(fallback);
      } else {
        apply(null);
        scheduleRetry();
      }
    }
  };

  // A check asked for while one runs joins it.
  function checkNow(): Promise<void> {
    if (!deps.isMainWindow) return Promise.resolve();
    running ??= runCheck().finally(() => {
      running = null;
    });
    return running;
  }

  async function checkWhenStale(): Promise<void> {
    if (!deps.isMainWindow) return;
    const version = await runtimeVersion;
    // A policy cached by another build (the one before an update) says nothing about this one.
    if (policy && fetchedBy === version && !isPolicyStale(policy, now())) return;
    await checkNow();
  }

  const onUpdateRequired = (required: UpdateRequiredError) => {
    const blocking = policyFromUpdateRequired(required.payload, new Date(now()));
    writeCachedPolicy(storage, blocking, currentVersion);
    fetchedBy = currentVersion;
    error = required.payload.message;
    apply(blocking);
  };

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      const first = timers.setTimeout(() => void checkWhenStale(), 0);
      const periodic = timers.setInterval(() => void checkWhenStale(), RECHECK_PERIOD_MS);
      const detachActivated = deps.onActivated(() => {
        // While blocked the screen waits for the next start or the periodic check.
        if (canContinue(state)) void checkWhenStale();
      });
      const detachRequired = deps.onDesktopUpdateRequired(onUpdateRequired);
      return () => {
        timers.clearTimeout(first);
        timers.clearInterval(periodic);
        cancelRetry();
        detachActivated();
        detachRequired();
      };
    },
    checkNow,
    checkWhenStale,
    async startUpdate() {
      error = null;
      publish();
      const found = await updater.checkForUpdates();
      if (!found) {
        state = "blocked";
        error = updater.getState().error ?? NO_UPDATE_AVAILABLE;
        publish();
        return;
      }
      state = "updating";
      publish();
      try {
        await updater.downloadAndInstall();
      } catch (reason) {
        state = "blocked";
        error = failureText(reason) ?? "Update failed";
        publish();
      }
    },
    restartApp: () => updater.restartApp(),
  };
}
