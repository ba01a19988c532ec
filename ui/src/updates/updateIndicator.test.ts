import { describe, expect, it, vi } from "vitest";

import { createIndicatorControl, indicatorTarget, indicatorView } from "./updateIndicator";
import type { Updater, UpdaterState, UpdaterStatus } from "./updater";
import { normalizePolicy, type VersionPolicy } from "./versionPolicy";

const idle: UpdaterState = { status: "idle", updateInfo: null, progress: null, error: null, persistedAttempt: null };
const policyOf = (fields: object): VersionPolicy =>
  normalizePolicy({ decision: "allow", title: "", message: "", ...fields }, new Date());
const NEWER = policyOf({ latestVersion: "1.4.0" });
const SAME = policyOf({ latestVersion: "1.3.3" });

describe("the update indicator", () => {
  it.each([
    [{ latestVersion: "1.5.0", recommendedVersion: "1.4.0" }, null, "1.5.0"],
    [{ recommendedVersion: "1.4.0" }, null, "1.4.0"],
    [{}, "1.4.1", "1.4.1"],
    [{ latestVersion: "v1.3.3" }, "1.4.1", null],
    [{}, null, null],
  ])("policy %o and found %s offer %s", (fields, found, target) => {
    const state = { ...idle, updateInfo: found ? { version: found, body: null } : null };
    expect(indicatorTarget(policyOf(fields), state, "1.3.3")).toBe(target);
  });

  it.each([
    ["idle", false, "desktop:updater.pillAvailableTitle", false],
    ["available", false, "desktop:updater.pillAvailableTitle", false],
    ["error", false, "desktop:updater.pillAvailableTitle", false],
    ["checking", false, "desktop:updater.downloadingLabel", true],
    ["downloading", false, "desktop:updater.downloadingLabel", true],
    ["ready", false, "desktop:updater.pillReadyTitle", false],
    ["idle", true, "desktop:updater.pillReadyTitle", false],
  ] as const)("status %s, restarting %s: title %s, busy %s", (status, restarting, titleKey, busy) => {
    expect(indicatorView(NEWER, { ...idle, status }, "1.3.3", restarting)).toEqual({
      target: "1.4.0",
      busy,
      ready: status === "ready" || restarting,
      titleKey,
    });
  });
});

// An updater frozen in one status that records what the indicator asks of it.
function recordingUpdater(status: UpdaterStatus, relaunch: () => Promise<void> = async () => undefined) {
  const calls: string[] = [];
  const updater: Updater = {
    getState: () => ({ ...idle, status }),
    subscribe: () => () => undefined,
    checkForUpdates: vi.fn(async () => {
      calls.push("check");
      return { version: "1.4.0", body: null };
    }),
    downloadAndInstall: vi.fn(async () => void calls.push("install")),
    restartApp: vi.fn(async () => {
      calls.push("restart");
      await relaunch();
    }),
  };
  return { updater, calls };
}

describe("clicks on the update indicator", () => {
  // Two clicks in a row: what each status asks of the updater.
  it.each([
    ["idle", NEWER, ["check", "install", "check", "install"]],
    ["error", NEWER, ["check", "install", "check", "install"]],
    ["available", NEWER, ["install", "install"]],
    ["checking", NEWER, []],
    ["downloading", NEWER, []],
    // The second click comes while the restart is under way.
    ["ready", NEWER, ["restart"]],
    // Hidden.
    ["ready", SAME, []],
    ["available", null, []],
  ] as const)("status %s with policy %o: two clicks run %o", async (status, policy, expected) => {
    const { updater, calls } = recordingUpdater(status);
    const control = createIndicatorControl(updater);
    await control.click(policy, "1.3.3");
    await control.click(policy, "1.3.3");
    expect(calls).toEqual(expected);
  });

  it("a failed relaunch is logged, clears the restarting mark and lets the next click try again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let fail = true;
    const { updater, calls } = recordingUpdater("ready", async () => {
      if (fail) throw new Error("relaunch refused");
    });
    const control = createIndicatorControl(updater);
    const marks: boolean[] = [];
    control.subscribe(() => marks.push(control.isRestarting()));

    await control.click(NEWER, "1.3.3");
    expect(error).toHaveBeenCalledWith("[update-pill] app relaunch failed", expect.any(Error));
    expect(marks).toEqual([true, false]);
    expect(control.isRestarting()).toBe(false);

    fail = false;
    await control.click(NEWER, "1.3.3");
    expect(calls).toEqual(["restart", "restart"]);
    expect(control.isRestarting()).toBe(true);
  });

  it("a click while the restart is pending does nothing", async () => {
    let finish: () => void = () => undefined;
    const { updater, calls } = recordingUpdater("ready", () => new Promise<void>((resolve) => (finish = resolve)));
    const control = createIndicatorControl(updater);
    const first = control.click(NEWER, "1.3.3");
    await control.click(NEWER, "1.3.3");
    finish();
    await first;
    expect(calls).toEqual(["restart"]);
  });
});
