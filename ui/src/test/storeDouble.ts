// The native key-value store service in memory: files by name, each a map of keys. Answers
// the load/get/set/delete/save commands the way the native service does.
import { nativeDouble } from "./nativeDouble";

export type StoreFiles = Map<string, Map<string, unknown>>;

export function installStoreDouble(initial: Record<string, Record<string, unknown>> = {}): StoreFiles {
  const files: StoreFiles = new Map(Object.entries(initial).map(([name, keys]) => [name, new Map(Object.entries(keys))]));
  const byRid: string[] = [];
  const file = (rid: unknown) => {
    const name = byRid[Number(rid)];
    if (name === undefined) throw `unknown resource id ${String(rid)}`;
    if (!files.has(name)) files.set(name, new Map());
    return files.get(name) as Map<string, unknown>;
  };
  nativeDouble.handle("plugin:store|load", ({ path }) => {
    const existing = byRid.indexOf(String(path));
    if (existing >= 0) return existing;
    byRid.push(String(path));
    return byRid.length - 1;
  });
  nativeDouble.handle("plugin:store|get", ({ rid, key }) => {
    const keys = file(rid);
    const name = String(key);
    return [keys.has(name) ? keys.get(name) : null, keys.has(name)];
  });
  nativeDouble.handle("plugin:store|set", ({ rid, key, value }) => {
    file(rid).set(String(key), value);
    return null;
  });
  nativeDouble.handle("plugin:store|delete", ({ rid, key }) => file(rid).delete(String(key)));
  nativeDouble.handle("plugin:store|save", () => null);
  return files;
}

export const bothOnboardingFlags = {
  "onboarding-store.json": { "permissions-onboarding-completed": true },
  "onboarding-wizard-store.json": { "wizard-onboarding-completed": true },
};
