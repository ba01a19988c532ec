// The last successfully fetched profile list of each user, so that dictations keep their
// profiles while the account service cannot be reached. It survives sign-out and restarts.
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
