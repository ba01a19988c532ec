import { describe, expect, it, vi } from "vitest";

import { createActiveContextStore } from "../account/activeContext";
import { readRecordingFlowDebugFlag } from "../flow/recordingFlow";
import { readRetentionHours } from "../history/retention";
import { readUiLocalePreference } from "../i18n/uiLanguage";
import { readCachedPowerProfiles } from "../profiles/powerProfileCache";
import { readUpdateAttempt } from "../updates/updateAttempt";
import { readCachedPolicy } from "../updates/versionPolicy";
import { applyRemoteDefaultEnhancementMode } from "./remoteDefault";
import { storageKeys } from "./storageKeys";
import { readStoredValue } from "./storedValues";

const activeKey = () => {
  const context = createActiveContextStore();
  return context.hasStoredKey() ? context.effectiveKey() : null;
};
const remoteDefaultApplied = async () => {
  // A save that fails leaves the flag for the next try.
  const update = vi.fn(async () => false);
  await applyRemoteDefaultEnhancementMode("formatted", update);
  return update.mock.calls.length > 0;
};

// Each key of this web view: [key, a damaged value, a valid one, how the program reads it,
// what the damaged one reads as, what the valid one reads as].
const cases: [string, string, string, () => unknown, unknown, unknown][] = [
  [storageKeys.activeOrganisationContext, "team \u2603\n", "org:42", activeKey, null, "org:42"],
  [storageKeys.activeOrganisationContext, "x".repeat(129), "personal", activeKey, null, "personal"],
  [storageKeys.uiLocale, "fr", "zh-TW", readUiLocalePreference, "auto", "zh-TW"],
  [storageKeys.historyRetentionHours, "12", "168", readRetentionHours, 24, 168],
  [storageKeys.remoteDefaultModePending, "yes", "1", remoteDefaultApplied, false, true],
  [storageKeys.recordingFlowDebug, "true", "1", readRecordingFlowDebugFlag, false, true],
  [`${storageKeys.powerProfilesPrefix}3`, '[{"id":-1}]', "[]", () => readCachedPowerProfiles(3), [], []],
  [
    storageKeys.updaterAttempt,
    '{"version":"1.4.0","phase":"unpacking"}',
    '{"version":"1.4.0","phase":"error","message":null,"updatedAt":"2026-01-01T00:00:00.000Z"}',
    () => readUpdateAttempt(window.localStorage)?.phase ?? null,
    null,
    "error",
  ],
  [
    storageKeys.desktopVersionPolicy,
    "{truncated",
    '{"decision":"allow","title":"t","message":"m","receivedAt":"2026-01-01T00:00:00.000Z"}',
    () => readCachedPolicy(window.localStorage)?.policy.decision ?? null,
    null,
    "allow",
  ],
];

describe("stored values", () => {
  it.each(cases)("%s holding %j is removed and read as absent; a valid one is kept", async (key, damaged, valid, read, absent, value) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    window.localStorage.setItem(key, damaged);
    expect(await read()).toEqual(absent);
    expect(window.localStorage.getItem(key)).toBeNull();

    window.localStorage.setItem(key, valid);
    expect(await read()).toEqual(value);
    expect(window.localStorage.getItem(key)).toBe(valid);
  });

  it("reads a storage that cannot be read as absent", () => {
    const storage = {
      getItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      removeItem: vi.fn(),
    };
    expect(readStoredValue("k", (text) => text, storage)).toBeNull();
    expect(storage.removeItem).not.toHaveBeenCalled();
  });
});
