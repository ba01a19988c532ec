// Test doubles for the native side of the onboarding: the key-value store files and the
// permission statuses, answered through the bridge double.
import type { PermissionSnapshot } from "../../mainWindow/gates";
import { nativeDouble } from "../../test/nativeDouble";

export const GRANTED: PermissionSnapshot = { microphone: "authorized", accessibility: "authorized" };
export const MIC_DENIED: PermissionSnapshot = { microphone: "denied", accessibility: "authorized" };

export function fakeStore(files: Record<string, Record<string, unknown>> = {}, failingWrites: string[] = []) {
  const ids: string[] = [];
  nativeDouble.handle("plugin:store|load", ({ path }) => {
    const name = String(path);
    if (!ids.includes(name)) ids.push(name);
    return ids.indexOf(name);
  });
  nativeDouble.handle("plugin:store|get", ({ rid, key }) => {
    const file = files[ids[Number(rid)] ?? ""] ?? {};
    const name = String(key);
    return name in file ? [file[name], true] : [null, false];
  });
  nativeDouble.handle("plugin:store|set", ({ rid, key, value }) => {
    const name = ids[Number(rid)] ?? "";
    if (failingWrites.includes(name)) throw "store write failed";
    files[name] = { ...files[name], [String(key)]: value };
    return null;
  });
  return files;
}

// The statuses the native side answers; change `current` to model the user in the system settings.
export function fakePermissions(initial: PermissionSnapshot | "fail") {
  const statuses = { current: initial as PermissionSnapshot | "fail" };
  nativeDouble.handle("get_permission_statuses", () => {
    if (statuses.current === "fail") throw "permission query failed";
    return { ...statuses.current };
  });
  for (const name of [
    "request_permission",
    "open_permission_settings",
    "show_permission_restart_notification",
    "hide_permission_restart_notification",
    "plugin:process|restart",
  ]) {
    nativeDouble.handle(name, () => null);
  }
  return statuses;
}

export const BOTH_FLAGS = {
  "onboarding-store.json": { "permissions-onboarding-completed": true },
  "onboarding-wizard-store.json": { "wizard-onboarding-completed": true },
};
