import { afterEach, describe, expect, it, vi } from "vitest";

import type { CrashClientFactory, CrashReportClient } from "./client";
import { deferredCrashClient } from "./deferredClient";

const options = {
  address: "https://key@reports.example.test/1",
  environment: "production",
  release: "desktop@1.3.3",
  tracesSampleRate: 0,
  sessionReplaySampleRate: 0,
  errorReplaySampleRate: 0,
};

// A client that writes down every call, and a factory whose fetch the test finishes.
function recordingClient(flushAnswer: Promise<boolean> = Promise.resolve(true)) {
  const calls: unknown[][] = [];
  const client: CrashReportClient = {
    addBreadcrumb: (breadcrumb) => calls.push(["breadcrumb", breadcrumb.message]),
    setUser: (user) => calls.push(["user", user?.id ?? null]),
    captureMessage: (message) => calls.push(["message", message]),
    captureRenderError: (error) => calls.push(["render error", String(error)]),
    flush: (timeoutMs) => {
      calls.push(["flush", timeoutMs]);
      return flushAnswer;
    },
  };
  let finish!: (factory: CrashClientFactory) => void;
  let fail!: (error: Error) => void;
  const load = vi.fn(
    () =>
      new Promise<CrashClientFactory>((resolve, reject) => {
        finish = resolve;
        fail = reject;
      }),
  );
  return { calls, client, load, finish: () => finish(() => client), fail: () => fail(new Error("fetch failed")) };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("deferred crash client", () => {
  it("hands what was reported while it loaded to the client, in order", async () => {
    const hosted = recordingClient();
    const client = deferredCrashClient(hosted.load)(options);
    client.addBreadcrumb({ category: "ui", level: "info", message: "first" });
    client.setUser({ id: "7" });
    client.captureMessage("second", { level: "warning" });
    client.captureRenderError(new Error("third"), undefined);
    expect(hosted.calls).toEqual([]);
    hosted.finish();
    const flushed = await client.flush(500);
    expect(flushed).toBe(true);
    expect(hosted.calls.slice(0, 4)).toEqual([
      ["breadcrumb", "first"],
      ["user", "7"],
      ["message", "second"],
      ["render error", "Error: third"],
    ]);
    expect(hosted.calls[4]?.[0]).toBe("flush");
    expect(hosted.load).toHaveBeenCalledTimes(1);
  });

  it("drops the reports and answers false when the client cannot be fetched", async () => {
    const hosted = recordingClient();
    const client = deferredCrashClient(hosted.load)(options);
    client.captureMessage("lost", { level: "error" });
    hosted.fail();
    expect(await client.flush(500)).toBe(false);
    expect(hosted.calls).toEqual([]);
  });

  it("counts the fetch in the flush's time", async () => {
    vi.useFakeTimers();
    const hosted = recordingClient();
    const client = deferredCrashClient(hosted.load)(options);
    const flushed = client.flush(500);
    await vi.advanceTimersByTimeAsync(500);
    expect(await flushed).toBe(false);

    const late = client.flush(500);
    await vi.advanceTimersByTimeAsync(200);
    hosted.finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(await late).toBe(true);
    expect(hosted.calls).toContainEqual(["flush", 300]);
  });
});
