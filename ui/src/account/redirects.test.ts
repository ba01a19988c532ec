// The bearer token never follows a redirect: an account answer that points elsewhere fails the
// request, and the address it points at receives nothing.
import http from "node:http";
import type { AddressInfo } from "node:net";

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { createActiveContextStore } from "./activeContext";
import { type AccountClient, createAccountClient, redirectRefusedMessage } from "./client";

interface RecordedRequest {
  method: string;
  pathname: string;
  headers: Record<string, string | undefined>;
}

interface AccountDouble {
  url: string;
  requests: RecordedRequest[];
  respond(method: string, path: string, answer: { status: number; headers?: Record<string, string>; body?: unknown }): void;
  reset(): void;
  stop(): Promise<void>;
}

const TOKEN = "secret-token";

function signedInClient(baseUrl: string, fetchImpl?: typeof fetch): AccountClient {
  return createAccountClient({
    baseUrl,
    tokenSource: { read: async () => TOKEN, replace: async () => undefined, clear: async () => undefined },
    defaultHeaders: async () => ({ "Client-Info": "desktop/linux-x86_64/1.3.3" }),
    context: createActiveContextStore(),
    ...(fetchImpl ? { fetch: fetchImpl } : {}),
  });
}

describe("an answer that redirects, as each kind of fetch reports it", () => {
  const opaque = { type: "opaqueredirect", status: 0, ok: false } as Response;
  const moved = (status: number) =>
    new Response(null, { status, headers: { Location: "http://127.0.0.1:9/api/v1/auth/me" } });
  it.each<[string, () => Response]>([
    ["the page engine's opaque redirect", () => opaque],
    ["301", () => moved(301)],
    ["302", () => moved(302)],
    ["303", () => moved(303)],
    ["307", () => moved(307)],
    ["308", () => moved(308)],
  ])("%s fails the request without a second fetch", async (_kind, answer) => {
    const fetchImpl = vi.fn(async () => answer());
    const client = signedInClient("https://api.example.test", fetchImpl as unknown as typeof fetch);
    await expect(client.request("/api/v1/auth/me")).rejects.toThrow(redirectRefusedMessage("/api/v1/auth/me"));
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    expect(fetchImpl.mock.calls[0]).toEqual([expect.any(String), expect.objectContaining({ redirect: "manual" })]);
  });

  it("a caller's own redirect option cannot switch following back on", async () => {
    const fetchImpl = vi.fn(async () => moved(307));
    const client = signedInClient("https://api.example.test", fetchImpl as unknown as typeof fetch);
    await expect(client.request("/api/v1/auth/me", { redirect: "follow" })).rejects.toThrow(/redirect/);
    expect(fetchImpl.mock.calls[0]).toEqual([expect.any(String), expect.objectContaining({ redirect: "manual" })]);
  });
});

// Over real HTTP with the platform's own fetch: the account double answers 307 and 302 to a
// listener on another port, which must see no request at all.
describe("against the account double", () => {
  let account: AccountDouble;
  let elsewhere: http.Server;
  let elsewhereUrl: string;
  const reachedElsewhere: { method?: string; url?: string; authorization?: string }[] = [];

  beforeAll(async () => {
    const module = (await import("../../../tests/doubles/account-double.mjs" as string)) as {
      startAccountDouble: (options: { port: number }) => Promise<AccountDouble>;
    };
    account = await module.startAccountDouble({ port: 0 });
    elsewhere = http.createServer((request, response) => {
      reachedElsewhere.push({ method: request.method, url: request.url, authorization: request.headers.authorization });
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ user: { id: 1, email: "someone@example.test" } }));
    });
    await new Promise<void>((resolve) => elsewhere.listen(0, "127.0.0.1", resolve));
    elsewhereUrl = `http://127.0.0.1:${(elsewhere.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    await account?.stop();
    await new Promise((resolve) => elsewhere?.close(resolve));
  });

  beforeEach(() => {
    account.reset();
    reachedElsewhere.length = 0;
  });

  it.each<[number, string, string, string | undefined]>([
    [307, "GET", "/api/v1/auth/me", undefined],
    [302, "GET", "/api/v1/auth/me", undefined],
    [307, "PUT", "/api/v1/auth/preferences", JSON.stringify({ allowUsageLogging: true })],
    [302, "POST", "/api/v1/dictionaries", JSON.stringify({ name: "Names", description: "" })],
  ])("%i to another origin on %s %s: the request fails and that origin receives nothing", async (status, method, path, body) => {
    account.respond(method, path, { status, headers: { Location: `${elsewhereUrl}${path}` } });
    const client = signedInClient(account.url);
    await expect(client.request(path, { method, body })).rejects.toThrow(redirectRefusedMessage(path));
    expect(account.requests.map((request) => [request.method, request.pathname, request.headers.authorization])).toEqual([
      [method, path, `Bearer ${TOKEN}`],
    ]);
    // A moment for a followed request to arrive, had one been sent.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(reachedElsewhere).toEqual([]);
  });

  it("an upload redirected elsewhere fails the same way", async () => {
    const path = "/api/v1/transcriptions";
    account.respond("POST", path, { status: 307, headers: { Location: `${elsewhereUrl}${path}` } });
    const form = new FormData();
    form.append("language", "en");
    await expect(signedInClient(account.url).upload(path, form, { timeoutMs: 5000 })).rejects.toThrow(
      redirectRefusedMessage(path),
    );
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(reachedElsewhere).toEqual([]);
  });
});
