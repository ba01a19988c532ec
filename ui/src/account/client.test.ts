import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createActiveContextStore } from "./activeContext";
import { ApiError, createAccountClient, DesktopUpdateRequiredError, type AccountClientConfig } from "./client";
import { onDesktopUpdateRequired, notifyDesktopUpdateRequired } from "./updateRequired";

interface Sent {
  url: string;
  method: string;
  headers: [string, string][];
  body: unknown;
}

// A service that answers from a queue and records what each attempt sent.
function fakeService(...answers: (Response | (() => Promise<Response>))[]) {
  const sent: Sent[] = [];
  const fetch = vi.fn(async (url: RequestInfo | URL, init: RequestInit = {}) => {
    sent.push({
      url: String(url),
      method: init.method ?? "GET",
      headers: Object.entries((init.headers ?? {}) as Record<string, string>),
      body: init.body,
    });
    const next = answers.shift();
    if (!next) throw new TypeError("Failed to fetch");
    return typeof next === "function" ? next() : next;
  });
  return { fetch, sent };
}

const jsonAnswer = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, statusText: `S${status}`, headers: { "Content-Type": "application/json" } });
const stale = () => jsonAnswer(403, { error: "active_context_forbidden" });
const updateRequired = {
  code: "desktop_update_required",
  minimumSupportedVersion: "1.4.0",
  latestVersion: "1.5.0",
  title: "Update required",
  message: "Please update ZARN Voice.",
};

const BASE = "https://api.example.test";

function client(service: ReturnType<typeof fakeService>, config: Partial<AccountClientConfig> = {}) {
  const context = config.context ?? createActiveContextStore();
  return createAccountClient({
    baseUrl: `${BASE}//`,
    tokenSource: { read: async () => "tok", replace: async () => undefined, clear: async () => undefined },
    defaultHeaders: async () => ({ "Client-Info": "desktop/linux-x86_64/1.3.3" }),
    fetch: service.fetch as unknown as typeof fetch,
    context,
    ...config,
  });
}

describe("request headers", () => {
  it.each<[string, { stored?: string; token?: string | null; sendContext?: boolean; own?: Record<string, string> }, [string, string][]]>([
    [
      "no context ever stored",
      {},
      [
        ["Content-Type", "application/json"],
        ["Client-Info", "desktop/linux-x86_64/1.3.3"],
        ["Authorization", "Bearer tok"],
      ],
    ],
    [
      "a stored context",
      { stored: "team-7" },
      [
        ["Content-Type", "application/json"],
        ["X-Active-Context", "team-7"],
        ["Client-Info", "desktop/linux-x86_64/1.3.3"],
        ["Authorization", "Bearer tok"],
      ],
    ],
    [
      "a client that sends no context, without a token",
      { stored: "team-7", sendContext: false, token: "" },
      [
        ["Content-Type", "application/json"],
        ["Client-Info", "desktop/linux-x86_64/1.3.3"],
      ],
    ],
    [
      "the request's own headers win whatever their case",
      { stored: "personal", own: { "x-active-context": "team-9", "content-type": "text/plain" } },
      [
        ["Client-Info", "desktop/linux-x86_64/1.3.3"],
        ["Authorization", "Bearer tok"],
        ["x-active-context", "team-9"],
        ["content-type", "text/plain"],
      ],
    ],
  ])("%s", async (_, { stored, token = "tok", sendContext, own }, expected) => {
    const context = createActiveContextStore();
    if (stored) context.set(stored);
    const service = fakeService(jsonAnswer(200, { ok: true }));
    const api = client(service, {
      context,
      sendContext,
      tokenSource: { read: async () => token, replace: async () => undefined, clear: async () => undefined },
    });
    expect(await api.request("/api/v1/auth/me", { headers: own })).toEqual({ ok: true });
    expect(service.sent[0]?.url).toBe(`${BASE}/api/v1/auth/me`);
    expect(service.sent[0]?.headers).toEqual(expected);
  });

  it("sends an upload's headers without a content type of its own", async () => {
    const context = createActiveContextStore();
    context.set("team-7");
    const service = fakeService(jsonAnswer(200, {}));
    await client(service, { context }).upload("/api/v1/transcriptions", new FormData(), { headers: { "X-Zarn-Recording-Flow-Debug": "1" } });
    expect(service.sent[0]?.headers.map(([name]) => name)).toEqual([
      "X-Active-Context",
      "Client-Info",
      "Authorization",
      "X-Zarn-Recording-Flow-Debug",
    ]);
  });

  it.each(["@evil.test/api/v1/auth/me", "/api/v1/x", ".evil.test/api/v1/auth/me"])(
    "keeps the token on the service's origin (path %j)",
    async (path) => {
      const service = fakeService(jsonAnswer(200, {}));
      const api = client(service, { baseUrl: "https://api.example.test" });
      if (path.startsWith("/")) {
        await api.request(path);
        expect(service.fetch).toHaveBeenCalledTimes(1);
      } else {
        await expect(api.request(path)).rejects.toThrow("Refused a request outside the account service");
        expect(service.fetch).not.toHaveBeenCalled();
      }
    },
  );
});

describe("failed answers", () => {
  let seen: DesktopUpdateRequiredError[];
  let unsubscribe: () => void;
  beforeEach(() => {
    seen = [];
    unsubscribe = onDesktopUpdateRequired((error) => seen.push(error));
  });
  afterEach(() => unsubscribe());

  it.each<[string, Response, string, unknown, boolean]>([
    ["426 with the full body", jsonAnswer(426, updateRequired), "DesktopUpdateRequiredError", updateRequired, true],
    ["426 without a title", jsonAnswer(426, { ...updateRequired, title: undefined }), "ApiError", { ...updateRequired, title: undefined }, false],
    ["426 with another code", jsonAnswer(426, { ...updateRequired, code: "other" }), "ApiError", { ...updateRequired, code: "other" }, false],
    ["401 with a JSON body", jsonAnswer(401, { error: "unauthorized" }), "ApiError", { error: "unauthorized" }, false],
    ["500 with a plain-text body", new Response("upstream down", { status: 500, headers: { "Content-Type": "text/plain" } }), "ApiError", "upstream down", false],
    ["502 claiming JSON but sending HTML", new Response("<html>", { status: 502, headers: { "Content-Type": "application/json" } }), "ApiError", null, false],
  ])("%s", async (_, answer, name, body, notified) => {
    const service = fakeService(answer);
    const api = client(service, {
      onResponseError: (error) => {
        if (error instanceof DesktopUpdateRequiredError) notifyDesktopUpdateRequired(error);
      },
    });
    const error = await api.request("/api/v1/voice-usage/me").catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).name).toBe(name);
    expect((error as ApiError).status).toBe(answer.status);
    expect((error as ApiError).body).toEqual(body);
    expect(seen).toHaveLength(notified ? 1 : 0);
    if (notified) {
      expect(seen[0]?.payload).toEqual(updateRequired);
      expect((error as Error).message).toBe("Please update ZARN Voice.");
    } else {
      expect((error as Error).message).toBe(`API error: ${answer.status} ${answer.statusText}`);
    }
  });

  it("answers nothing for 204 and fails on a 200 without a body", async () => {
    const service = fakeService(new Response(null, { status: 204 }), new Response("", { status: 200 }));
    const api = client(service);
    expect(await api.request("/api/v1/dictionaries/1", { method: "DELETE" })).toBeUndefined();
    await expect(api.request("/api/v1/dictionaries")).rejects.toThrow(SyntaxError);
  });

  it("lets a network failure through unchanged", async () => {
    const service = fakeService();
    await expect(client(service).request("/api/v1/auth/me")).rejects.toThrow(new TypeError("Failed to fetch"));
  });
});

describe("a stale organisation context", () => {
  function storedContext() {
    const context = createActiveContextStore();
    context.set("team-7");
    const changes: [string, string][] = [];
    context.subscribe((key, reason) => changes.push([key, reason]));
    return { context, changes };
  }
  const contextHeaders = (sent: Sent[]) => sent.map((attempt) => attempt.headers.find(([name]) => name === "X-Active-Context")?.[1] ?? null);

  it("is dropped and a GET is sent once more without it", async () => {
    const { context, changes } = storedContext();
    const service = fakeService(stale(), jsonAnswer(200, { contexts: [] }));
    expect(await client(service, { context }).request("/api/v1/organizations/contexts")).toEqual({ contexts: [] });
    expect(contextHeaders(service.sent)).toEqual(["team-7", null]);
    expect(changes).toEqual([["personal", "clear"]]);
    expect(window.localStorage.getItem("zarn.activeCtx")).toBeNull();
  });

  it("fails a POST at once, after dropping the key", async () => {
    const { context, changes } = storedContext();
    const service = fakeService(stale(), jsonAnswer(200, {}));
    await expect(client(service, { context }).request("/api/v1/dictionaries", { method: "POST", body: "{}" })).rejects.toMatchObject({
      status: 403,
    });
    expect(service.fetch).toHaveBeenCalledTimes(1);
    expect(changes).toEqual([["personal", "clear"]]);
  });

  it("keeps a key that changed while the request was out", async () => {
    const { context } = storedContext();
    const service = fakeService(async () => {
      context.set("team-8");
      return stale();
    }, jsonAnswer(200, {}));
    await client(service, { context }).request("/api/v1/power-profiles");
    expect(context.effectiveKey()).toBe("team-8");
    expect(contextHeaders(service.sent)).toEqual(["team-7", "team-8"]);
  });

  it("fails with the first error when the retry answers 426, and the version gate still hears of it", async () => {
    const { context } = storedContext();
    const hook = vi.fn();
    const service = fakeService(stale(), jsonAnswer(426, updateRequired));
    const error = await client(service, { context, onResponseError: hook }).request("/api/v1/voice-usage/me").catch((e: unknown) => e);
    expect(error).toMatchObject({ name: "ApiError", status: 403 });
    expect(hook.mock.calls.map(([failure, token]) => [(failure as ApiError).name, token])).toEqual([
      ["ApiError", "tok"],
      ["DesktopUpdateRequiredError", "tok"],
    ]);
  });

  it.each([
    [true, 2],
    [false, 1],
  ])("is retried by an upload only when it opts in (%s)", async (optIn, attempts) => {
    const { context } = storedContext();
    const service = fakeService(stale(), jsonAnswer(200, { status: "ok", text: "hi" }));
    const upload = client(service, { context }).upload("/api/v1/transcriptions", new FormData(), { retryOnStaleActiveContext: optIn });
    if (optIn) await expect(upload).resolves.toEqual({ status: "ok", text: "hi" });
    else await expect(upload).rejects.toBeInstanceOf(ApiError);
    expect(service.fetch).toHaveBeenCalledTimes(attempts);
  });
});

// A service that accepts every request and never answers; an abort ends it as fetch does.
function stalledService() {
  const service = fakeService();
  service.fetch.mockImplementation(
    (_url, init = {}) =>
      new Promise((_, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
  );
  return service;
}

describe("time limit", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  type Call = (c: ReturnType<typeof client>) => Promise<unknown>;
  it.each<[string, Call, number, Partial<AccountClientConfig>]>([
    ["a request", (c) => c.request("/api/v1/auth/me"), 15_000, {}],
    ["a request, under the client's own limit", (c) => c.request("/api/v1/auth/me"), 500, { timeoutMs: 500 }],
    ["an upload without a limit of its own", (c) => c.upload("/api/v1/anonymous-demos", new FormData()), 15_000, {}],
    ["an upload with its own limit", (c) => c.upload("/api/v1/transcriptions", new FormData(), { timeoutMs: 60_000 }), 60_000, {}],
  ])("aborts %s that is never answered and names the limit", async (_name, call, limit, config) => {
    const service = stalledService();
    const outcome = call(client(service, config)).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(service.fetch).toHaveBeenCalledTimes(1);
    const signal = service.fetch.mock.calls[0]![1]!.signal!;
    expect(signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toEqual(new Error(`Request timed out after ${limit}ms`));
    expect(signal.aborted).toBe(true);
  });

  it("also covers an answer whose body never ends", async () => {
    const service = fakeService(new Response(new ReadableStream({ start() {} }), { status: 200 }));
    const outcome = client(service).request("/api/v1/overview?period=all").catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await outcome).toEqual(new Error("Request timed out after 15000ms"));
  });

  it("passes the caller's own abort through as it is", async () => {
    const service = fakeService();
    // As fetch does: an aborted signal rejects with its reason.
    service.fetch.mockImplementation(async (_url, init = {}) => {
      throw init.signal?.reason;
    });
    const caller = new AbortController();
    const upload = client(service).upload("/api/v1/transcriptions", new FormData(), { timeoutMs: 60_000, signal: caller.signal });
    caller.abort();
    await expect(upload).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("active context", () => {
  it("notifies only real changes", () => {
    const context = createActiveContextStore();
    const changes: [string, string][] = [];
    context.subscribe((key, reason) => changes.push([key, reason]));
    expect(context.effectiveKey()).toBe("personal");
    expect(context.hasStoredKey()).toBe(false);
    context.set("personal");
    context.set("personal");
    context.set("team-1", "adopt");
    context.clear({ notify: false });
    context.clear();
    expect(changes).toEqual([
      ["personal", "set"],
      ["team-1", "adopt"],
    ]);
  });

  it("resumes the key another page stored", () => {
    window.localStorage.setItem("zarn.activeCtx", "team-3");
    const context = createActiveContextStore();
    expect(context.hasStoredKey()).toBe(true);
    expect(context.effectiveKey()).toBe("team-3");
  });
});
