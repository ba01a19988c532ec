// The last successfully fetched profile list of the signed-in user, so that dictations keep
// their profiles while the account service cannot be reached. It survives restarts, not the
// user's sign-out: the list names the user's programs and websites.
import { storageKeys } from "../settings/storageKeys";
import { readStoredJson } from "../settings/storedValues";
import type { AccountClient } from "./accountClient";
import { parsePowerProfiles, type PowerProfile } from "./powerProfile";

export type KeyValueStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export const POWER_PROFILES_PATH = "/api/v1/power-profiles";

export function powerProfileCacheKey(userId: number): string {
  return `${storageKeys.powerProfilesPrefix}${userId}`;
}

// Absent gives an empty list; text that is not a valid list is removed and gives one too.
export function readCachedPowerProfiles(userId: number, storage: KeyValueStorage = window.localStorage): PowerProfile[] {
  const valid = (parsed: unknown) => {
    try {
      return parsePowerProfiles(parsed);
    } catch {
      return null;
    }
  };
  return readStoredJson(powerProfileCacheKey(userId), valid, storage) ?? [];
}

function writeCache(userId: number, profiles: PowerProfile[], storage: KeyValueStorage): void {
  try {
    storage.setItem(powerProfileCacheKey(userId), JSON.stringify(profiles));
  } catch (error) {
    // A full or blocked storage only costs the offline fallback.
    console.warn("account: could not cache the power profiles", error);
  }
}

// The service's list, cached on success. When the request or its validation fails, a
// non-empty cached list stands in; otherwise the failure is passed on.
export async function fetchPowerProfiles(
  client: AccountClient,
  userId: number,
  storage: KeyValueStorage = window.localStorage,
): Promise<PowerProfile[]> {
  try {
    const profiles = parsePowerProfiles(await client.request(POWER_PROFILES_PATH));
    writeCache(userId, profiles, storage);
    return profiles;
  } catch (error) {
    const cached = readCachedPowerProfiles(userId, storage);
    if (cached.length > 0) return cached;
    throw error;
  }
}

// Removes every user's cached list but `keepUserId`'s (every one when null): what an account that
// has left this page kept here goes with it. A storage that cannot be read or written keeps them.
export function forgetCachedPowerProfiles(storage: Storage, keepUserId: number | null): void {
  try {
    const keep = keepUserId === null ? null : powerProfileCacheKey(keepUserId);
    const cached: string[] = [];
    for (let index = 0; index < storage.length; index++) {
      const key = storage.key(index);
      if (key !== null && key.startsWith(storageKeys.powerProfilesPrefix) && key !== keep) cached.push(key);
    }
    for (const key of cached) storage.removeItem(key);
  } catch (error) {
    console.warn("account: could not remove cached power profiles", error);
  }
}
