import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FakeRelaySocket, fakeSocketFactory } from "./fakeRelaySocket";
import type { RelayTransportEvent } from "./transportEvents";
import { VoiceRelayClient, type VoiceRelayClientOptions } from "./VoiceRelayClient";

const SESSION = "0f8fad5b-d9cb-469f-a165-70867728950e";
const b64 = (...bytes: number[]) => btoa(String.fromCharCode(...bytes));

function setup(options: Partial<VoiceRelayClientOptions> = {}) {
  const factory = fakeSocketFactory();
  const events: RelayTransportEvent[] = [];
  const client = new VoiceRelayClient({
    relayUrl: "ws://127.0.0.1:13399/stream",
    sampleRate: 16000,
    clientSessionId: SESSION,
    createWebSocket: factory.create,
    onTransportEvent: (event) => events.push(event),
    ...options,
  });
  const types = () => events.map((event) => event.type);
  return { client, factory, events, types };
}

// Settles promise callbacks queued by the client (the start context wait).
const flush = () => vi.advanceTimersByTimeAsync(0);

// A client whose relay has said "ready" on its first socket.
async function readyClient(options: Partial<VoiceRelayClientOptions> = {}) {
  const harness = setup(options);
  void harness.client.start();
  const socket = harness.factory.latest();
  socket.open();
  await flush();
  socket.receive({ type: "ready" });
  return { ...harness, socket };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

describe("VoiceRelayClient", () => {
  it("streams a whole dictation: start message, queued and live frames in order, stop, final", async () => {
    const { client, factory, events, types } = setup({
      language: "en",
      token: "secret-token",
      activeContext: "",
      startContext: async () => ({ bundleId: "gedit", websiteDomain: "", contextText: "Dear" }),
    });
    const started = client.start();
    const socket = factory.latest();
    expect(socket.address).toBe(`ws://127.0.0.1:13399/stream?client_session_id=${SESSION}`);
    client.pushFrame(b64(1, 2));
    socket.open();
    await flush();
    client.pushFrame(b64(3));
    expect(socket.binaryFrames()).toEqual([]);

    socket.receive({ type: "ready", capabilities: ["stop_ack_v1"] });
    await expect(started).resolves.toBeUndefined();
    client.pushFrame(b64(4, 5));
    const result = client.stop({ contextBefore: "Dear", dictionaryIds: [], appName: "gedit", enhancementMode: "formatted" });
    socket.receive({ type: "stop_ack" });
    socket.receive({ type: "final", text: "  Hello there  " });
    await expect(result).resolves.toEqual({ status: "ok", text: "Hello there" });
    expect(socket.closedWith).toEqual({ code: 1000, reason: "completed" });
    socket.remoteClose(1000, "completed", true);

    const [start, stop] = socket.sent.filter((item) => typeof item === "string") as string[];
    // Key order is part of the protocol; empty values are left out.
    expect(start).toBe(
      `{"type":"start","clientSessionId":"${SESSION}","capabilities":["stop_ack_v1"],"sampleRate":16000,` +
        `"language":"en","bundleId":"gedit","contextText":"Dear","token":"secret-token"}`,
    );
    expect(stop).toBe('{"type":"stop","contextBefore":"Dear","appName":"gedit","enhancementMode":"formatted"}');
    expect(socket.binaryFrames()).toEqual([[1, 2], [3], [4, 5]]);
    expect(socket.sent.indexOf(stop as string)).toBe(socket.sent.length - 1);
    expect(types()).toEqual([
      "socket_created",
      "socket_opened",
      "ready",
      "stop_sent",
      "stop_ack_received",
      "final_received",
      "socket_closed",
    ]);
    const closed = events[events.length - 1]?.snapshot;
    expect(closed).toMatchObject({ framesSent: 3, bytesSent: 5, closeCode: 1000, closeReason: "completed", closeWasClean: true });
    expect(closed?.stopAckLatencyMs).toBe(0);
  });

  it("sends a stop asked for before ready right after the queued frames", async () => {
    const { client, factory } = setup();
    void client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    client.pushFrame(b64(9));
    const result = client.stop({ language: "zh" });
    socket.receive({ type: "ready" });
    expect(socket.sent.slice(1).map((item) => (typeof item === "string" ? JSON.parse(item).type : [...item]))).toEqual([
      [9],
      "stop",
    ]);
    socket.receive({ type: "final", text: "   " });
    await expect(result).resolves.toEqual({ status: "noise", text: "" });
  });

  it.each([
    ["drops control characters and keeps the line break", "\u001b[2K Dear \u0007Ann,\r\nthanks\u009b ", { status: "ok", text: "[2K Dear Ann,\nthanks" }],
    ["counts a final of control characters only as no speech", "\u001b\u0007\r\n", { status: "noise", text: "" }],
  ])("%s", async (_case, text, expected) => {
    const { client, factory } = setup();
    void client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive({ type: "ready" });
    const result = client.stop();
    socket.receive({ type: "final", text });
    await expect(result).resolves.toEqual(expected);
  });

  it("retries before ready, keeps the queued audio, and fails with the last error after the last attempt", async () => {
    const attempts: [number, string][] = [];
    const { client, factory, types } = setup({
      maxConnectAttempts: 3,
      reconnectDelayMs: 250,
      onReconnectAttempt: (attempt, error) => attempts.push([attempt, error.message]),
    });
    const started = client.start();
    client.pushFrame(b64(7));
    factory.latest().error();
    await vi.advanceTimersByTimeAsync(249);
    expect(factory.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    factory.latest().remoteClose(1006, "", false);
    await vi.advanceTimersByTimeAsync(250);
    // The abandoned sockets' late events change nothing.
    factory.sockets[0]?.receive({ type: "ready" });
    factory.latest().error();
    await expect(started).rejects.toThrow("voice relay connection error");
    await vi.advanceTimersByTimeAsync(1000);
    expect(factory.sockets).toHaveLength(3);
    expect(attempts).toEqual([
      [2, "voice relay connection error"],
      [3, "voice relay closed before completing"],
    ]);
    expect(types().filter((type) => type === "connect_retry")).toHaveLength(2);
    expect(factory.sockets.every((socket) => socket.closedWith !== null)).toBe(true);
  });

  it("delivers the audio queued across failed attempts once a later attempt is ready", async () => {
    const { client, factory } = setup({ maxConnectAttempts: 3 });
    void client.start();
    client.pushFrame(b64(1));
    factory.latest().error();
    client.pushFrame(b64(2));
    await vi.advanceTimersByTimeAsync(250);
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive({ type: "ready" });
    expect(socket.binaryFrames()).toEqual([[1], [2]]);
  });

  it("fails start and an early stop together when ready does not come within 15 s", async () => {
    const { client, types } = setup();
    const started = client.start();
    started.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(5_000);
    const stopped = client.stop();
    stopped.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(types()).not.toContain("start_timeout");
    await vi.advanceTimersByTimeAsync(1);
    await expect(started).rejects.toThrow("voice relay ready timed out");
    await expect(stopped).rejects.toThrow("voice relay ready timed out");
    expect(types()).toContain("start_timeout");
  });

  it("fails the stop 30 s after it was asked when no final comes, with the watchdog only as a diagnostic", async () => {
    const { client, factory, types } = setup();
    void client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive({ type: "ready", capabilities: ["stop_ack_v1"] });
    const stopped = client.stop();
    stopped.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(types()).toContain("stop_ack_delayed");
    await vi.advanceTimersByTimeAsync(27_999);
    expect(types()).not.toContain("final_timeout");
    await vi.advanceTimersByTimeAsync(1);
    await expect(stopped).rejects.toThrow("voice relay stop timed out");
    expect(types().slice(-1)).toEqual(["final_timeout"]);
  });

  it("never reports a delayed acknowledgement for a relay without the capability, and ignores stray ones", async () => {
    const { client, factory, types } = setup();
    void client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive({ type: "stop_ack" });
    socket.receive({ type: "ready" });
    void client.stop();
    await vi.advanceTimersByTimeAsync(5_000);
    socket.receive({ type: "stop_ack" });
    socket.receive({ type: "stop_ack" });
    expect(types().filter((type) => type.startsWith("stop_ack"))).toEqual(["stop_ack_received"]);
  });

  it.each([
    ["an error with a message", { type: "error", message: "quota exceeded" }, "quota exceeded"],
    ["an error without a message", { type: "error" }, "voice relay error"],
    ["text that is not JSON", "not json", "voice relay sent an invalid message"],
    ["a binary message", new ArrayBuffer(2), "voice relay sent an invalid message"],
  ])("fails at once, without retrying, on %s", async (_, message, text) => {
    const { client, factory } = setup({ maxConnectAttempts: 3 });
    const started = client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive(message);
    await expect(started).rejects.toThrow(text);
    await expect(client.stop()).rejects.toThrow(text);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(factory.sockets).toHaveLength(1);
  });

  it("ignores JSON that is not an object and unknown message types", async () => {
    const { client, factory } = setup();
    const started = client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive("[1,2]");
    socket.receive({ type: "something_new" });
    socket.receive({ type: "ready" });
    await expect(started).resolves.toBeUndefined();
  });

  it("aborts once, closes the socket, and leaves a delivered result alone", async () => {
    const { client, factory } = setup();
    const started = client.start();
    const socket = factory.latest();
    client.abort();
    client.abort();
    await expect(started).rejects.toThrow("voice relay aborted");
    expect(socket.closedWith).toEqual({ code: undefined, reason: undefined });
    socket.open();
    await flush();
    expect(socket.sent).toEqual([]);

    const second = setup();
    void second.client.start();
    const live = second.factory.latest();
    live.open();
    await flush();
    live.receive({ type: "ready" });
    const result = second.client.stop();
    live.receive({ type: "final", text: "done" });
    second.client.abort();
    await expect(result).resolves.toEqual({ status: "ok", text: "done" });
  });

  it("does not send the start message when the client failed while the start context was awaited", async () => {
    let resolveContext: (value: { contextText: string }) => void = () => undefined;
    const { client, factory } = setup({ startContext: () => new Promise((resolve) => (resolveContext = resolve)) });
    client.start().catch(() => undefined);
    const socket = factory.latest();
    socket.open();
    client.abort();
    resolveContext({ contextText: "late" });
    await flush();
    expect(socket.sent).toEqual([]);
  });

  it("fails with a closed-before-completing error when the relay closes while the stop waits", async () => {
    const { client, factory, events } = setup({ maxConnectAttempts: 3 });
    void client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive({ type: "ready" });
    const stopped = client.stop();
    socket.remoteClose(4001, "relay düsseldorf shutting down", false);
    await expect(stopped).rejects.toThrow("voice relay closed before completing");
    expect(factory.sockets).toHaveLength(1);
    expect(events.find((event) => event.type === "socket_closed")?.snapshot).toMatchObject({
      closeCode: 4001,
      closeReason: "redacted_non_ascii",
      closeWasClean: false,
    });
  });

  // The connection ends while the user still speaks: the stop cannot be sent and no final can
  // come, so the stop must fail at once rather than wait out the final's 30 s.
  it.each([
    ["a clean close", (socket: FakeRelaySocket) => socket.remoteClose(1011, "relay double closing", true), "voice relay closed before completing"],
    ["a reset", (socket: FakeRelaySocket) => socket.remoteClose(1006, "", false), "voice relay closed before completing"],
    [
      "an error, then the close",
      (socket: FakeRelaySocket) => {
        socket.error();
        socket.remoteClose(1006, "", false);
      },
      "voice relay connection error",
    ],
  ])("fails a later stop at once after %s between ready and the stop", async (_, end, text) => {
    const { client, factory, socket, types } = await readyClient({ maxConnectAttempts: 3 });
    client.pushFrame(b64(1));
    end(socket);
    client.pushFrame(b64(2));
    let failure: unknown = null;
    client.stop().catch((error: unknown) => (failure = error));
    await flush();
    expect(failure).toEqual(new Error(text));
    expect(factory.sockets).toHaveLength(1);
    expect(socket.binaryFrames()).toEqual([[1]]);
    expect(types()).not.toContain("final_timeout");
  });

  it("leaves a delivered text alone when the connection closes after the final", async () => {
    const { client, socket } = await readyClient();
    const result = client.stop();
    socket.receive({ type: "final", text: "done" });
    socket.remoteClose(1006, "", false);
    await expect(result).resolves.toEqual({ status: "ok", text: "done" });
    // Completed, not failed: a failure would have let go of the socket.
    expect(client.snapshot()).toMatchObject({ readyState: 3, closeCode: 1006 });
  });

  it("refuses a plain ws:// relay on another machine before any socket exists, so the token stays home", async () => {
    const { client, factory } = setup({ relayUrl: "ws://relay.example.net/stream", token: "secret-token" });
    await expect(client.start()).rejects.toThrow("voice relay address must use wss:// unless it points at this machine");
    expect(factory.sockets).toHaveLength(0);
    const secure = setup({ relayUrl: "wss://relay.example.net/stream?client_session_id=old&region=eu" });
    void secure.client.start();
    expect(secure.factory.latest().address).toBe(
      `wss://relay.example.net/stream?client_session_id=${SESSION}&region=eu`,
    );
  });

  it("retries a socket factory that throws, naming a non-error throw with its own text", async () => {
    let calls = 0;
    const client = new VoiceRelayClient({
      relayUrl: "ws://localhost:1",
      sampleRate: 16000,
      maxConnectAttempts: 2,
      createWebSocket: () => {
        calls += 1;
        throw "nope";
      },
    });
    const started = client.start();
    started.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(250);
    await expect(started).rejects.toThrow("failed to open voice relay socket");
    expect(calls).toBe(2);
  });

  it.each([
    ["upper-case UUID", "0F8FAD5B-D9CB-469F-A165-70867728950E", SESSION],
    ["nil UUID", "00000000-0000-0000-0000-000000000000", null],
    ["no UUID at all", "hello", null],
    ["empty text", "", null],
  ])("normalises the session id from %s", (_, given, expected) => {
    const { client } = setup({ clientSessionId: given });
    if (expected) expect(client.clientSessionId).toBe(expected);
    else {
      expect(client.clientSessionId).not.toBe(given);
      expect(client.clientSessionId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    }
  });

  it("keeps optional snapshot fields out until they have values and survives a throwing diagnostics callback", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const factory = fakeSocketFactory();
    const client = new VoiceRelayClient({
      relayUrl: "ws://127.0.0.1:1",
      sampleRate: 16000,
      createWebSocket: factory.create,
      onTransportEvent: () => {
        throw new Error("sink broke");
      },
    });
    expect(client.snapshot()).toEqual({
      clientSessionId: client.clientSessionId,
      elapsedMs: 0,
      connectAttempt: 0,
      readyState: null,
      framesSent: 0,
      bytesSent: 0,
      bufferedAmount: 0,
      maxBufferedAmount: 0,
      pendingFrames: 0,
    });
    const started = client.start();
    const socket = factory.latest();
    socket.open();
    await flush();
    socket.receive({ type: "ready" });
    await expect(started).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("voice relay: transport diagnostics callback failed");
  });
});
