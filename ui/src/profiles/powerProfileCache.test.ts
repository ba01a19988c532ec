import { describe, expect, it } from "vitest";

import { fetchPowerProfiles, POWER_PROFILES_PATH, readCachedPowerProfiles } from "./powerProfileCache";
import { apiError, createFakeAccountClient } from "./testing/fakeAccountClient";
import { profile } from "./testing/profiles";

const CACHE_KEY = "zarn-voice.power-profiles.42";

describe("power profiles from the service, with the per-user cache", () => {
  it("validates the answer, fills defaults and caches it under the user's id", async () => {
    const fake = createFakeAccountClient();
    fake.respond("GET", POWER_PROFILES_PATH, [{ id: 1, name: "Mail", isEnabled: true, isDefault: false, extra: "x" }]);
    const profiles = await fetchPowerProfiles(fake.client, 42);
    expect(profiles).toEqual([
      {
        id: 1,
        sortOrder: 0,
        name: "Mail",
        description: null,
        isEnabled: true,
        isDefault: false,
        appTriggers: [],
        websiteDomains: [],
        dictionaryIds: [],
      },
    ]);
    expect(readCachedPowerProfiles(42)).toEqual(profiles);
    expect(readCachedPowerProfiles(7)).toEqual([]);
  });

  it.each([
    ["a failed request", () => Promise.reject(apiError(500))],
    ["an answer that fails validation", () => [{ id: -1, name: "bad" }]],
  ])("falls back to a non-empty cache after %s", async (_name, answer) => {
    window.localStorage.setItem(CACHE_KEY, JSON.stringify([profile({ id: 3 })]));
    const fake = createFakeAccountClient();
    fake.respond("GET", POWER_PROFILES_PATH, answer);
    expect((await fetchPowerProfiles(fake.client, 42)).map((item) => item.id)).toEqual([3]);
  });

  it("passes the failure on when there is nothing cached", async () => {
    const fake = createFakeAccountClient();
    const failure = apiError(503);
    fake.respond("GET", POWER_PROFILES_PATH, () => Promise.reject(failure));
    await expect(fetchPowerProfiles(fake.client, 42)).rejects.toBe(failure);
  });

  it.each(["not json", JSON.stringify({ id: 1 }), JSON.stringify([{ id: 0, name: "x" }])])(
    "removes an unusable cache %j and reads it as empty",
    (text) => {
      window.localStorage.setItem(CACHE_KEY, text);
      expect(readCachedPowerProfiles(42)).toEqual([]);
      expect(window.localStorage.getItem(CACHE_KEY)).toBeNull();
    },
  );
});
