import { describe, expect, it, vi } from "vitest";

import { storageKeys } from "../settings/storageKeys";
import {
  fetchVersionPolicy,
  isPolicyStale,
  MAX_CACHE_MS,
  normalizePolicy,
  policyCacheTimeMs,
  readCachedPolicy,
  type VersionPolicy,
} from "./versionPolicy";

const received = new Date("2026-12-16T10:00:00.000Z");

function policy(change: Partial<VersionPolicy> = {}): VersionPolicy {
  return { ...normalizePolicy({ decision: "allow", title: "T", message: "M" }, received), ...change };
}

describe("the policy's cache time", () => {
  it.each([
    { ttl: 86_400, base: MAX_CACHE_MS },
    { ttl: 0, base: MAX_CACHE_MS },
    { ttl: -5, base: MAX_CACHE_MS },
    { ttl: 300, base: 300_000 },
    { ttl: 3_600, base: 3_600_000 },
  ])("a TTL of $ttl s gives 90 % to 110 % of $base ms, the same on every run", ({ ttl, base }) => {
    const cached = policy({ cacheTtlSeconds: ttl });
    const time = policyCacheTimeMs(cached);
    expect(time).toBeGreaterThanOrEqual(base * 0.9);
    expect(time).toBeLessThanOrEqual(base * 1.1);
    expect(policyCacheTimeMs(JSON.parse(JSON.stringify(cached)) as VersionPolicy)).toBe(time);
  });

  it("spreads different policies over the jitter band by their hash", () => {
    const times = new Set(
      Array.from({ length: 20 }, (_, index) =>
        policyCacheTimeMs(policy({ cacheTtlSeconds: 300, receivedAt: new Date(received.getTime() + index).toISOString() })),
      ),
    );
    expect(times.size).toBeGreaterThan(15);
  });

  it("hashes receivedAt, latestVersion and minimumSupportedVersion as the 31-multiplier string hash", () => {
    const cached = policy({ cacheTtlSeconds: 300, latestVersion: "1.4.0", minimumSupportedVersion: null });
    const key = `${cached.receivedAt}:1.4.0:`;
    let hash = 0;
    for (const unit of key) hash = (hash * 31 + unit.charCodeAt(0)) >>> 0;
    expect(policyCacheTimeMs(cached)).toBeCloseTo(300_000 + (2 * (hash / 4294967295) - 1) * 30_000, 6);
  });

  it("is stale once its cache time passed, or when receivedAt is no time", () => {
    const cached = policy({ cacheTtlSeconds: 300 });
    const time = Math.ceil(policyCacheTimeMs(cached));
    expect(isPolicyStale(cached, received.getTime() + time - 1)).toBe(false);
    expect(isPolicyStale(cached, received.getTime() + time)).toBe(true);
    expect(isPolicyStale(policy({ receivedAt: "yesterday-ish" }), received.getTime())).toBe(true);
  });
});

describe("the policy answer and its cache", () => {
  it("normalises the answer with its defaults and a trimmed download address", () => {
    expect(
      normalizePolicy({ decision: "warn", title: "T", message: "M", manualDownloadUrl: "  https://x.example/d  " }, received),
    ).toEqual({
      decision: "warn",
      minimumSupportedVersion: null,
      recommendedVersion: null,
      latestVersion: null,
      title: "T",
      message: "M",
      releaseNotes: null,
      reasonCode: null,
      manualDownloadUrl: "https://x.example/d",
      autoUpdateAvailable: false,
      cacheTtlSeconds: 300,
      receivedAt: received.toISOString(),
    });
    expect(normalizePolicy({ decision: "allow", title: "", message: "", manualDownloadUrl: "   " }, received).manualDownloadUrl).toBeNull();
    expect(() => normalizePolicy({ decision: "maybe", title: "T", message: "M" }, received)).toThrow();
  });

  it("asks with only the Client-Info header and reports a failed status with its text", async () => {
    const requests: { url: string; init?: RequestInit }[] = [];
    const answer = (status: number, body: unknown) => async (url: string | URL | Request, init?: RequestInit) => {
      requests.push({ url: String(url), init });
      return new Response(JSON.stringify(body), { status, statusText: status === 503 ? "Service Unavailable" : "OK" });
    };
    const request = { baseUrl: "https://account.example", clientInfoHeader: async () => "desktop/linux-x86_64/1.3.3" };
    const fetched = await fetchVersionPolicy(
      { ...request, fetch: answer(200, { decision: "block", title: "Old", message: "Update" }) as typeof fetch },
      () => received,
    );
    expect(fetched.decision).toBe("block");
    expect(requests[0]?.url).toBe("https://account.example/api/v1/desktop/version-policy");
    expect(requests[0]?.init?.headers).toEqual({ "Client-Info": "desktop/linux-x86_64/1.3.3" });

    await expect(
      fetchVersionPolicy({ ...request, fetch: answer(503, {}) as typeof fetch }, () => received),
    ).rejects.toThrow("Version policy request failed: 503 Service Unavailable");
  });

  it("gives up on a policy that is never answered", async () => {
    vi.useFakeTimers();
    try {
      let signal: AbortSignal | undefined;
      const stalled = (async (_url: string, init?: RequestInit) => {
        signal = init?.signal ?? undefined;
        return new Promise<Response>(() => undefined);
      }) as unknown as typeof fetch;
      const request = { baseUrl: "https://account.example", clientInfoHeader: async () => "desktop/linux-x86_64/1.3.3", fetch: stalled };
      const outcome = fetchVersionPolicy(request, () => received).catch((error: unknown) => error);
      await vi.advanceTimersByTimeAsync(15_000);
      expect(await outcome).toEqual(new Error("Request timed out after 15000ms"));
      expect(signal?.aborted).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["not JSON", "{"],
    ["no decision", JSON.stringify({ title: "T", message: "M", receivedAt: "x" })],
    ["no receivedAt", JSON.stringify({ decision: "block", title: "T", message: "M" })],
    ["null", "null"],
  ])("removes a cached text that is %s", (_, text) => {
    localStorage.setItem(storageKeys.desktopVersionPolicy, text);
    expect(readCachedPolicy(localStorage)).toBeNull();
    expect(localStorage.getItem(storageKeys.desktopVersionPolicy)).toBeNull();
  });
});
