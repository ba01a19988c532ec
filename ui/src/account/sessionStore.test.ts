import { describe, expect, it } from "vitest";

import { nativeDouble } from "../test/nativeDouble";
import { installStoreDouble } from "../test/storeDouble";
import { isValidSession, readSession, writeSession } from "./sessionStore";

const valid = { user: { id: 7, email: "a@example.test", allowUsageLogging: true, plan: "pro" }, token: { type: "bearer", value: "tok" } };

describe("stored session", () => {
  it.each<[string, unknown, boolean]>([
    ["a complete session", valid, true],
    ["a token type with a capital letter", { ...valid, token: { type: "Bearer", value: "tok" } }, false],
    ["a user id sent as text", { ...valid, user: { ...valid.user, id: "7" } }, false],
    ["no e-mail", { ...valid, user: { id: 7 } }, false],
    ["a token without its value", { ...valid, token: { type: "bearer" } }, false],
    ["no token", { user: valid.user }, false],
    ["a list", [valid], false],
    ["null", null, false],
  ])("%s is valid: %s", (_, value, expected) => {
    expect(isValidSession(value)).toBe(expected);
  });

  it("erases an invalid value when it is read, and keeps the other fields of a valid one", async () => {
    const files = installStoreDouble({ "auth-store.json": { "auth-session": { ...valid, token: { type: "Bearer", value: "tok" } } } });
    expect(await readSession()).toBeNull();
    expect(files.get("auth-store.json")?.has("auth-session")).toBe(false);

    await writeSession(valid as never);
    expect(await readSession()).toEqual(valid);
  });

  it("forgets the organisation context silently when the session goes", async () => {
    installStoreDouble({ "auth-store.json": { "auth-session": valid } });
    window.localStorage.setItem("zarn.activeCtx", "team-3");
    await writeSession(null);
    expect(window.localStorage.getItem("zarn.activeCtx")).toBeNull();
    expect(await readSession()).toBeNull();
  });

  it("forgets the organisation context even when the store cannot be reached", async () => {
    nativeDouble.handle("plugin:store|load", () => {
      throw "the store service is gone";
    });
    window.localStorage.setItem("zarn.activeCtx", "team-3");
    await expect(writeSession(null)).rejects.toBe("the store service is gone");
    expect(window.localStorage.getItem("zarn.activeCtx")).toBeNull();
  });
});
