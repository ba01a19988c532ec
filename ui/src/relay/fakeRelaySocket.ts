// A scripted stand-in for the platform WebSocket, for the relay client's unit tests.
import type { RelaySocket } from "./VoiceRelayClient";

export class FakeRelaySocket implements RelaySocket {
  readyState = 0;
  bufferedAmount = 0;
  binaryType = "blob";
  readonly sent: (string | Uint8Array)[] = [];
  closedWith: { code?: number; reason?: string } | null = null;
  onopen: RelaySocket["onopen"] = null;
  onmessage: RelaySocket["onmessage"] = null;
  onerror: RelaySocket["onerror"] = null;
  onclose: RelaySocket["onclose"] = null;

  constructor(readonly address: string) {}

  send(data: string | ArrayBuffer | Uint8Array): void {
    this.sent.push(typeof data === "string" ? data : new Uint8Array(data as ArrayBuffer));
  }

  close(code?: number, reason?: string): void {
    this.closedWith = { code, reason };
    this.readyState = 3;
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  receive(message: unknown): void {
    this.onmessage?.({ data: typeof message === "string" || message instanceof ArrayBuffer ? message : JSON.stringify(message) });
  }

  error(): void {
    this.onerror?.({});
  }

  remoteClose(code: number, reason = "", wasClean = true): void {
    this.readyState = 3;
    this.onclose?.({ code, reason, wasClean });
  }

  // The JSON messages sent so far, binary frames left out.
  textMessages(): Record<string, unknown>[] {
    return this.sent.filter((item): item is string => typeof item === "string").map((item) => JSON.parse(item));
  }

  binaryFrames(): number[][] {
    return this.sent.filter((item): item is Uint8Array => typeof item !== "string").map((item) => [...item]);
  }
}

// A socket factory that keeps every socket it made, newest last.
export function fakeSocketFactory() {
  const sockets: FakeRelaySocket[] = [];
  return {
    sockets,
    create: (address: string) => {
      const socket = new FakeRelaySocket(address);
      sockets.push(socket);
      return socket;
    },
    latest: () => sockets[sockets.length - 1] as FakeRelaySocket,
  };
}
