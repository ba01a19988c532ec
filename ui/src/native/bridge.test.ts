import { afterEach, describe, expect, it, vi } from "vitest";

import type * as Bridge from "./bridge";

const bridge = await vi.importActual<typeof Bridge>("./bridge");

afterEach(() => {
  delete window.__ZARN_IPC__;
});

describe("native bridge", () => {
  it("passes the command name and arguments and resolves with the result", async () => {
    const invoke = vi.fn(async () => ({ ok: 1 }));
    window.__ZARN_IPC__ = { invoke, listen: vi.fn() };
    await expect(bridge.invoke("plugin:app|version")).resolves.toEqual({ ok: 1 });
    await bridge.invoke("set_tray_status", { status: "idle" });
    expect(invoke.mock.calls).toEqual([
      ["plugin:app|version", {}],
      ["set_tray_status", { status: "idle" }],
    ]);
  });

  it.each([
    ["an error string", "Command plugin:window|set_size not allowed by ACL"],
    ["an Error", new Error("Command plugin:window|set_size not allowed by ACL")],
  ])("rejects with the error text when the native side rejects with %s", async (_, reason) => {
    window.__ZARN_IPC__ = { invoke: vi.fn(async () => Promise.reject(reason)), listen: vi.fn() };
    await expect(bridge.invoke("plugin:window|set_size")).rejects.toBe(
      "Command plugin:window|set_size not allowed by ACL",
    );
  });

  it("hands events to the handler and resolves with the detach function", async () => {
    const detach = vi.fn();
    let registered: ((event: Bridge.NativeEvent<unknown>) => void) | undefined;
    window.__ZARN_IPC__ = {
      invoke: vi.fn(),
      listen: vi.fn(async (_name, handler) => {
        registered = handler;
        return detach;
      }),
    };
    const seen: unknown[] = [];
    const unlisten = await bridge.listen<{ level: number }>("recording-overlay-level", (event) =>
      seen.push(event.payload.level),
    );
    registered?.({ event: "recording-overlay-level", payload: { level: 0.5 } });
    unlisten();
    expect(seen).toEqual([0.5]);
    expect(detach).toHaveBeenCalledOnce();
  });

  it("rejects calls made where no bridge exists", async () => {
    await expect(bridge.invoke("plugin:app|version")).rejects.toBe(bridge.BRIDGE_UNAVAILABLE);
    await expect(bridge.listen("x", () => undefined)).rejects.toBe(bridge.BRIDGE_UNAVAILABLE);
  });
});
