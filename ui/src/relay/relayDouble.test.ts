// The real client against the relay double over a real loopback WebSocket (Node's own sockets, not the page's).
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { WebSocket } from "ws";

import type { RelayTransportEvent } from "./transportEvents";
import { type RelaySocket, VoiceRelayClient } from "./VoiceRelayClient";

interface RelaySession {
  clientSessionId: string | null;
  messages: { kind: "text" | "binary"; json?: Record<string, unknown>; bytes?: Uint8Array }[];
  start: Record<string, unknown> | null;
  frames: Uint8Array[];
  stop: Record<string, unknown> | null;
  closed: { code: number; reason: string } | null;
}

interface RelayDouble {
  url: string;
  sessions: RelaySession[];
  script(changes: Record<string, unknown>): void;
  reset(): void;
  stop(): Promise<void>;
}

let relay: RelayDouble;

beforeAll(async () => {
  const module = (await import("../../../tests/doubles/relay-double.mjs" as string)) as { startRelayDouble: () => Promise<RelayDouble> };
  relay = await module.startRelayDouble();
});
afterAll(() => relay.stop());
beforeEach(() => relay.reset());

function client(events: RelayTransportEvent[] = []) {
  return new VoiceRelayClient({
    relayUrl: relay.url,
    sampleRate: 16000,
    language: "en",
    token: "token-123",
    startContext: async () => ({ bundleId: "gedit", contextText: "Before" }),
    maxConnectAttempts: 3,
    reconnectDelayMs: 50,
    createWebSocket: (address) => new WebSocket(address) as unknown as RelaySocket,
    onTransportEvent: (event) => events.push(event),
  });
}

const frame = (...bytes: number[]) => Buffer.from(bytes).toString("base64");

describe("VoiceRelayClient against the relay double", () => {
  it("streams start, frames and stop, and gets the final text", async () => {
    const events: RelayTransportEvent[] = [];
    const relayClient = client(events);
    const started = relayClient.start();
    relayClient.pushFrame(frame(1, 2, 3));
    await started;
    relayClient.pushFrame(frame(4, 5));
    const result = await relayClient.stop({ contextBefore: "Before", contextAfter: "After", appName: "gedit" });

    expect(result).toEqual({ status: "ok", text: "Hello from the relay" });
    const [session] = relay.sessions;
    expect(session?.clientSessionId).toBe(relayClient.clientSessionId);
    expect(session?.start).toEqual({
      type: "start",
      clientSessionId: relayClient.clientSessionId,
      capabilities: ["stop_ack_v1"],
      sampleRate: 16000,
      language: "en",
      bundleId: "gedit",
      contextText: "Before",
      token: "token-123",
    });
    expect(session?.frames.map((bytes) => [...bytes])).toEqual([[1, 2, 3], [4, 5]]);
    expect(session?.stop).toEqual({ type: "stop", contextBefore: "Before", contextAfter: "After", appName: "gedit" });
    expect(session?.messages.map((message) => message.kind)).toEqual(["text", "binary", "binary", "text"]);
    await expect.poll(() => events.at(-1)?.type).toBe("socket_closed");
    expect(events.at(-1)?.snapshot).toMatchObject({ closeCode: 1000, closeReason: "completed", closeWasClean: true });
    expect(events.map((event) => event.type)).toContain("stop_ack_received");
  });

  it("reconnects after the relay drops the first connection and still delivers every frame", async () => {
    relay.script({ closeOn: "connect" });
    const relayClient = client();
    const started = relayClient.start();
    relayClient.pushFrame(frame(9));
    await expect.poll(() => relay.sessions.length).toBe(1);
    relay.script({ finalText: "   " });
    await started;
    expect(await relayClient.stop()).toEqual({ status: "noise", text: "" });
    expect(relay.sessions.at(-1)?.frames.map((bytes) => [...bytes])).toEqual([[9]]);
  });

  // The connection ends while the user still speaks: the stop fails at once, without waiting
  // for a final that cannot come (the test's own 5 s limit would catch a 30 s wait).
  it.each([
    ["closes", { closeHow: "close" }, "voice relay closed before completing"],
    ["resets", { closeHow: "reset" }, /^voice relay (closed before completing|connection error)$/],
  ])("fails the stop at once when the relay %s the connection mid-stream", async (_, how, failure) => {
    relay.script({ closeOn: "frame", ...how });
    const relayClient = client();
    await relayClient.start();
    relayClient.pushFrame(frame(1));
    await expect.poll(() => relay.sessions[0]?.closed).not.toBeNull();
    relayClient.pushFrame(frame(2));
    await expect(relayClient.stop()).rejects.toThrow(failure);
    expect(relay.sessions[0]?.frames.map((bytes) => [...bytes])).toEqual([[1]]);
    expect(relay.sessions[0]?.stop).toBeNull();
  });

  it("fails with the relay's close when it goes away before the final", async () => {
    relay.script({ closeOn: "stop", closeCode: 1011, closeReason: "overloaded" });
    const events: RelayTransportEvent[] = [];
    const relayClient = client(events);
    await relayClient.start();
    await expect(relayClient.stop()).rejects.toThrow("voice relay closed before completing");
    expect(events.find((event) => event.type === "socket_closed")?.snapshot).toMatchObject({
      closeCode: 1011,
      closeReason: "overloaded",
    });
  });
});
