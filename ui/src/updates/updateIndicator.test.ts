import { describe, expect, it, vi } from "vitest";

import { indicatorTarget, runIndicatorAction } from "./updateIndicator";
import type { Updater, UpdaterState, UpdaterStatus } from "./updater";
import { normalizePolicy } from "./versionPolicy";

const idle: UpdaterState = { status: "idle", updateInfo: null, progress: null, error: null, persistedAttempt: null };

describe("the update indicator", () => {
  it.each([
    [{ latestVersion: "1.5.0", recommendedVersion: "1.4.0" }, null, "1.5.0"],
    [{ recommendedVersion: "1.4.0" }, null, "1.4.0"],
    [{}, "1.4.1", "1.4.1"],
    [{ latestVersion: "v1.3.3" }, "1.4.1", null],
    [{}, null, null],
  ])("policy %o and found %s offer %s", (fields, found, target) => {
    const policy = normalizePolicy({ decision: "allow", title: "", message: "", ...fields }, new Date());
    const state = { ...idle, updateInfo: found ? { version: found, body: null } : null };
    expect(indicatorTarget(policy, state, "1.3.3")).toBe(target);
  });

  it.each([
    ["ready", ["restartApp"]],
    ["available", ["downloadAndInstall"]],
    ["idle", ["checkForUpdates", "downloadAndInstall"]],
    ["error", ["checkForUpdates", "downloadAndInstall"]],
  ] as const)("when %s a click runs %o", async (status, expected) => {
    const calls: string[] = [];
    const updater: Updater = {
      getState: () => ({ ...idle, status: status as UpdaterStatus }),
      subscribe: () => () => undefined,
      checkForUpdates: vi.fn(async () => {
        calls.push("checkForUpdates");
        return { version: "1.4.0", body: null };
      }),
      downloadAndInstall: vi.fn(async () => void calls.push("downloadAndInstall")),
      restartApp: vi.fn(async () => void calls.push("restartApp")),
    };
    await runIndicatorAction(updater);
    expect(calls).toEqual(expected);
  });
});
