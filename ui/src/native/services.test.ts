import { describe, expect, it } from "vitest";

import { nativeDouble } from "../test/nativeDouble";
import { app, appWindow, processControl, sql, store } from "./services";

describe("service wrappers", () => {
  it("send each call under its bridge name with its arguments", async () => {
    for (const name of [
      "plugin:sql|load",
      "plugin:sql|execute",
      "plugin:sql|select",
      "plugin:store|load",
      "plugin:store|get",
      "plugin:store|set",
      "plugin:app|version",
      "plugin:window|set_size",
      "plugin:window|start_dragging",
      "plugin:process|restart",
    ]) {
      nativeDouble.handle(name, () => null);
    }
    await sql.load("sqlite:zarn-history.db");
    await sql.execute("sqlite:zarn-history.db", "DELETE FROM t WHERE id = $1", ["a"]);
    await sql.select("sqlite:zarn-history.db", "SELECT 1");
    await store.load("auth-store.json");
    await store.get(3, "auth-session");
    await store.set(3, "auth-session", { token: "t" });
    await app.version();
    await appWindow.setSize({ width: 950, height: 700 });
    await appWindow.startDragging();
    await processControl.restart();
    expect(nativeDouble.calls().map((call) => [call.name, call.args])).toEqual([
      ["plugin:sql|load", { db: "sqlite:zarn-history.db" }],
      ["plugin:sql|execute", { db: "sqlite:zarn-history.db", query: "DELETE FROM t WHERE id = $1", values: ["a"] }],
      ["plugin:sql|select", { db: "sqlite:zarn-history.db", query: "SELECT 1", values: [] }],
      ["plugin:store|load", { path: "auth-store.json" }],
      ["plugin:store|get", { rid: 3, key: "auth-session" }],
      ["plugin:store|set", { rid: 3, key: "auth-session", value: { token: "t" } }],
      ["plugin:app|version", {}],
      ["plugin:window|set_size", { value: { Logical: { width: 950, height: 700 } } }],
      ["plugin:window|start_dragging", {}],
      ["plugin:process|restart", {}],
    ]);
  });
});
