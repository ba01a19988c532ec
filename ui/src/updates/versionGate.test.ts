import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { storageKeys } from "../settings/storageKeys";
import type { DownloadEvent, NativeUpdateInfo } from "./nativeUpdater";
import { readUpdateAttempt, writeUpdateAttempt } from "./updateAttempt";
import { createUpdater } from "./updater";
import { createVersionGate, type UpdateRequiredError } from "./versionGate";
import { POLICY_FETCHED_BY_KEY, policyCacheTimeMs, RETRY_AFTER_FAILURE_MS, type VersionPolicy } from "./versionPolicy";

const START = new Date("2026-12-16T10:00:00.000Z").getTime();
const HOUR = 3_600_000;

interface Harness {
  fetch: ReturnType<typeof vi.fn>;
  native: ReturnType<typeof fakeNative>;
  requiredListeners: Set<(error: UpdateRequiredError) => void>;
  activate: () => void;
  create: (runtimeVersion?: string) => ReturnType<typeof createVersionGate>;
}

function policyAnswer(decision: string, extra: Record<string, unknown> = {}) {
  return new Response(JSON.stringify({ decision, title: `${decision} title`, message: `${decision} message`, ...extra }));
}

function fakeNative() {
  const native = {
    fail: null as string | null,
    found: true,
    check: vi.fn(
      async (): Promise<NativeUpdateInfo | null> =>
        native.found ? { version: "1.4.0", currentVersion: "1.3.3", date: null, body: "Notes" } : null,
    ),
    downloadAndInstall: vi.fn(async (onEvent: (event: DownloadEvent) => void) => {
      onEvent({ event: "Started", data: { contentLength: 100 } });
      onEvent({ event: "Progress", data: { chunkLength: 40 } });
      if (native.fail) throw native.fail;
      onEvent({ event: "Progress", data: { chunkLength: 60 } });
      onEvent({ event: "Finished" });
    }),
    restart: vi.fn(async () => undefined),
  };
  return native;
}

function harness(): Harness {
  const fetchMock = vi.fn(async () => policyAnswer("allow"));
  const native = fakeNative();
  const requiredListeners = new Set<(error: UpdateRequiredError) => void>();
  let activated: (() => void) | null = null;
  return {
    fetch: fetchMock,
    native,
    requiredListeners,
    activate: () => activated?.(),
    create: (runtimeVersion = "1.3.3") =>
      createVersionGate({
        policyRequest: {
          fetch: fetchMock as unknown as typeof fetch,
          baseUrl: "https://account.example",
          clientInfoHeader: async () => `desktop/linux-x86_64/${runtimeVersion}`,
        },
        onDesktopUpdateRequired: (listener) => {
          requiredListeners.add(listener);
          return () => requiredListeners.delete(listener);
        },
        updater: createUpdater({ native, storage: localStorage, now: () => new Date(Date.now()) }),
        storage: localStorage,
        buildVersion: runtimeVersion,
        runtimeVersion: async () => runtimeVersion,
        isMainWindow: true,
        onActivated: (handler) => {
          activated = handler;
          return () => {
            activated = null;
          };
        },
      }),
  };
}

function cachePolicy(decision: string, fetchedBy: string, receivedAt = new Date(START).toISOString()) {
  const policy = { decision, title: "Cached", message: "Cached message", cacheTtlSeconds: 3600, receivedAt };
  localStorage.setItem(storageKeys.desktopVersionPolicy, JSON.stringify(policy));
  localStorage.setItem(POLICY_FETCHED_BY_KEY, fetchedBy);
  return policy as unknown as VersionPolicy;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the policy schedule", () => {
  it("checks right after start when nothing is cached, then every six hours once stale", async () => {
    const h = harness();
    const gate = h.create();
    gate.start();
    expect(h.fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).toHaveBeenCalledTimes(1);
    expect(gate.getSnapshot().state).toBe("allowed");

    // The fetched policy's 300 s cache is long stale at the six-hour tick.
    await vi.advanceTimersByTimeAsync(6 * HOUR);
    expect(h.fetch).toHaveBeenCalledTimes(2);
  });

  it("starts from a fresh cached policy of this version without asking", async () => {
    cachePolicy("warn", "1.3.3");
    const h = harness();
    const gate = h.create();
    expect(gate.getSnapshot().state).toBe("warned");
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).not.toHaveBeenCalled();
    // Focus checks only once the cache time has passed.
    h.activate();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).not.toHaveBeenCalled();
    vi.setSystemTime(START + Math.ceil(policyCacheTimeMs(JSON.parse(localStorage.getItem(storageKeys.desktopVersionPolicy)!))));
    h.activate();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).toHaveBeenCalledTimes(1);
  });

  it("a first start without network allows, keeps the error and retries once after 60 s", async () => {
    const h = harness();
    h.fetch.mockRejectedValue(new TypeError("Failed to fetch"));
    const gate = h.create();
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(gate.getSnapshot()).toMatchObject({ state: "allowed", error: "Failed to fetch", canContinue: true });
    // Focus while nothing is cached asks again, without a second retry being queued.
    h.activate();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(RETRY_AFTER_FAILURE_MS - 1);
    expect(h.fetch).toHaveBeenCalledTimes(2);
    h.fetch.mockResolvedValue(policyAnswer("block"));
    await vi.advanceTimersByTimeAsync(1);
    expect(h.fetch).toHaveBeenCalledTimes(3);
    expect(gate.getSnapshot()).toMatchObject({ state: "blocked", error: null });
    await vi.advanceTimersByTimeAsync(10 * RETRY_AFTER_FAILURE_MS);
    expect(h.fetch).toHaveBeenCalledTimes(3);
  });

  it("a failed check keeps the cached decision and schedules no retry", async () => {
    cachePolicy("block", "1.3.3", new Date(START - 2 * HOUR).toISOString());
    const h = harness();
    h.fetch.mockResolvedValue(new Response("{}", { status: 500, statusText: "Internal Server Error" }));
    const gate = h.create();
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(gate.getSnapshot()).toMatchObject({
      state: "blocked",
      error: "Version policy request failed: 500 Internal Server Error",
    });
    await vi.advanceTimersByTimeAsync(RETRY_AFTER_FAILURE_MS * 2);
    expect(h.fetch).toHaveBeenCalledTimes(1);
  });

  it("checks asked for while one runs join it", async () => {
    const h = harness();
    let answer: (response: Response) => void = () => undefined;
    h.fetch.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const gate = h.create();
    const first = gate.checkNow();
    const second = gate.checkNow();
    await vi.advanceTimersByTimeAsync(0);
    answer(policyAnswer("warn"));
    await Promise.all([first, second]);
    expect(h.fetch).toHaveBeenCalledTimes(1);
    expect(gate.getSnapshot().state).toBe("warned");
  });

  it("focus does not check while blocked", async () => {
    cachePolicy("block", "1.3.3", new Date(START - 5 * HOUR).toISOString());
    const h = harness();
    h.fetch.mockResolvedValue(policyAnswer("block"));
    const gate = h.create();
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).toHaveBeenCalledTimes(1);
    vi.setSystemTime(START + 5 * HOUR);
    h.activate();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).toHaveBeenCalledTimes(1);
  });
});

describe("after an update was installed", () => {
  it("an old installed attempt does not turn a later block into a restart prompt", async () => {
    // 1.4.0 was installed earlier and is running now; the service blocks 1.4.0 too.
    writeUpdateAttempt(localStorage, { version: "1.4.0", phase: "installed", message: null, updatedAt: "2026-11-01T00:00:00.000Z" });
    const h = harness();
    h.fetch.mockResolvedValue(policyAnswer("block", { latestVersion: "1.5.0" }));
    h.native.check.mockResolvedValue({ version: "1.5.0", currentVersion: "1.4.0", date: null, body: null });
    const gate = h.create("1.4.0");
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(gate.getSnapshot().state).toBe("blocked");
    await gate.startUpdate();
    expect(gate.getSnapshot().state).toBe("ready_to_restart");
    expect(readUpdateAttempt(localStorage)).toMatchObject({ version: "1.5.0", phase: "installed" });
  });

  it("a fresh cached block from the build before the restart is checked again at once", async () => {
    cachePolicy("block", "1.3.3");
    writeUpdateAttempt(localStorage, { version: "1.4.0", phase: "installed", message: null, updatedAt: new Date(START).toISOString() });
    const h = harness();
    const gate = h.create("1.4.0");
    // Until the service answers, the cached block stands, but no restart is asked for.
    expect(gate.getSnapshot().state).toBe("blocked");
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetch).toHaveBeenCalledTimes(1);
    expect(gate.getSnapshot().state).toBe("allowed");
    expect(localStorage.getItem(POLICY_FETCHED_BY_KEY)).toBe("1.4.0");
  });

  it("the build that installed the update shows the restart prompt at the next start", () => {
    cachePolicy("block", "1.3.3");
    writeUpdateAttempt(localStorage, { version: "1.4.0", phase: "installed", message: null, updatedAt: new Date(START).toISOString() });
    expect(harness().create("1.3.3").getSnapshot().state).toBe("ready_to_restart");
  });
});

describe("the 426 path and the update", () => {
  it("an update-required error blocks at once with its title and message, and is cached for about 300 s", async () => {
    const h = harness();
    const gate = h.create();
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(gate.getSnapshot().state).toBe("allowed");
    for (const listener of h.requiredListeners) {
      listener({
        payload: {
          code: "desktop_update_required",
          minimumSupportedVersion: "1.4.0",
          latestVersion: "1.4.2",
          title: "Update needed",
          message: "This version is no longer supported.",
        },
      });
    }
    const snapshot = gate.getSnapshot();
    expect(snapshot).toMatchObject({ state: "blocked", error: "This version is no longer supported." });
    expect(snapshot.policy).toMatchObject({
      decision: "block",
      title: "Update needed",
      recommendedVersion: "1.4.2",
      reasonCode: "desktop_update_required",
      autoUpdateAvailable: true,
      cacheTtlSeconds: 300,
    });
    expect(JSON.parse(localStorage.getItem(storageKeys.desktopVersionPolicy)!)).toEqual(snapshot.policy);
  });

  it("Update now downloads with progress, persists each phase and ends ready to restart", async () => {
    cachePolicy("block", "1.3.3");
    const h = harness();
    const gate = h.create();
    const states: string[] = [];
    const progress: unknown[] = [];
    gate.subscribe(() => {
      states.push(gate.getSnapshot().state);
      progress.push(gate.getSnapshot().progress);
    });
    await gate.startUpdate();
    expect(states).toContain("updating");
    expect(progress).toContainEqual({ downloaded: 40, total: 100 });
    expect(gate.getSnapshot()).toMatchObject({ state: "ready_to_restart", progress: null, error: null });
    expect(readUpdateAttempt(localStorage)).toMatchObject({ version: "1.4.0", phase: "installed", message: null });
    await gate.restartApp();
    expect(h.native.restart).toHaveBeenCalledTimes(1);
  });

  it("a failure after Started returns to blocked and persists the error text", async () => {
    cachePolicy("block", "1.3.3");
    const h = harness();
    h.native.fail = "The update signature does not match the downloaded file";
    const gate = h.create();
    await gate.startUpdate();
    expect(gate.getSnapshot()).toMatchObject({
      state: "blocked",
      error: "The update signature does not match the downloaded file",
      updaterError: "The update signature does not match the downloaded file",
      progress: null,
    });
    expect(readUpdateAttempt(localStorage)).toMatchObject({
      version: "1.4.0",
      phase: "error",
      message: "The update signature does not match the downloaded file",
    });
  });

  it("no update available leaves it blocked with the reason", async () => {
    cachePolicy("block", "1.3.3");
    const h = harness();
    h.native.found = false;
    const gate = h.create();
    await gate.startUpdate();
    expect(gate.getSnapshot()).toMatchObject({ state: "blocked", error: "No update artifact is currently available." });
    h.native.check.mockRejectedValue("Update check failed: endpoint 1: HTTP status 500");
    await gate.startUpdate();
    expect(gate.getSnapshot()).toMatchObject({ state: "blocked", error: "Update check failed: endpoint 1: HTTP status 500" });
    expect(h.native.downloadAndInstall).not.toHaveBeenCalled();
  });
});
