// Streams one dictation's PCM audio to the transcription relay over a single WebSocket and
// answers the finished text when the recording stops. One client per dictation, never reused.
import { RELAY_ERRORS } from "./relayErrors";
import { normalizeClientSessionId, relaySocketAddress } from "./relayAddress";
import type { RelayTransportEvent, RelayTransportEventType, RelayTransportSnapshot } from "./transportEvents";
import { sanitizeCloseReason } from "./transportEvents";
import { transcriptText } from "./transcriptText";

export const READY_TIMEOUT_MS = 15_000;
export const FINAL_TIMEOUT_MS = 30_000;
export const STOP_ACK_WATCHDOG_MS = 2_000;
export const STOP_ACK_CAPABILITY = "stop_ack_v1";
const DEFAULT_RECONNECT_DELAY_MS = 250;
const OPEN = 1;

// The part of the platform WebSocket the client uses; a test or Node passes its own.
export interface RelaySocket {
  readonly readyState: number;
  readonly bufferedAmount: number;
  binaryType: string;
  send(data: string | ArrayBuffer | Uint8Array): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: { code: number; reason: string; wasClean: boolean }) => void) | null;
}

export interface RelayStartContext {
  bundleId?: string;
  websiteDomain?: string;
  contextText?: string;
}

export interface RelayStopContext {
  contextBefore?: string;
  contextAfter?: string;
  dictionaryIds?: (string | number)[];
  appName?: string;
  language?: string;
  enhancementMode?: "faithful" | "formatted";
}

export interface TranscriptionResult {
  status: "ok" | "noise";
  text: string;
}

export interface VoiceRelayClientOptions {
  relayUrl: string;
  sampleRate: number;
  language?: string;
  token?: string | null;
  activeContext?: string | null;
  startContext?: RelayStartContext | (() => Promise<RelayStartContext>);
  clientSessionId?: string;
  maxConnectAttempts?: number;
  reconnectDelayMs?: number;
  createWebSocket?: (address: string) => RelaySocket;
  onReconnectAttempt?: (attempt: number, error: Error) => void;
  onTransportEvent?: (event: RelayTransportEvent) => void;
  onPartial?: (text: string) => void;
}

interface Pending<T> {
  resolve(value: T): void;
  reject(error: Error): void;
}

type TimerName = "ready" | "final" | "watchdog" | "reconnect";

function nonEmpty(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}

function asError(value: unknown, fallback: string): Error {
  return value instanceof Error ? value : new Error(fallback);
}

function decodeBase64(data: string): Uint8Array {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function defaultSocket(address: string): RelaySocket {
  return new WebSocket(address) as unknown as RelaySocket;
}

export class VoiceRelayClient {
  readonly clientSessionId: string;
  private readonly options: VoiceRelayClientOptions;
  private readonly createdAt = Date.now();
  private readonly maxAttempts: number;
  private attempt = 0;
  private socket: RelaySocket | null = null;
  private address: string | null = null;
  private ready = false;
  private stopAckSupported = false;
  private stopRequested = false;
  private stopSent = false;
  private stopAckSeen = false;
  private finalReceived = false;
  private readonly queue: Uint8Array[] = [];
  private failure: Error | null = null;
  private stopContext: RelayStopContext = {};
  private pendingStart: Pending<void> | null = null;
  private pendingStop: Pending<TranscriptionResult> | null = null;
  private readonly timers = new Map<TimerName, ReturnType<typeof setTimeout>>();

  private framesSent = 0;
  private bytesSent = 0;
  private bufferedAmount = 0;
  private maxBufferedAmount = 0;
  private readonly times: {
    socketCreated?: number;
    socketOpened?: number;
    ready?: number;
    lastInbound?: number;
    lastPartial?: number;
    stopSent?: number;
    stopAck?: number;
    final?: number;
  } = {};
  private lastClose: { code: number; reason?: string; wasClean: boolean } | null = null;

  constructor(options: VoiceRelayClientOptions) {
    this.options = options;
    this.clientSessionId = normalizeClientSessionId(options.clientSessionId, () => crypto.randomUUID());
    this.maxAttempts = Math.max(1, Math.floor(options.maxConnectAttempts ?? 1));
  }

  start(): Promise<void> {
    const started = new Promise<void>((resolve, reject) => {
      this.pendingStart = { resolve, reject };
    });
    try {
      this.address = relaySocketAddress(this.options.relayUrl, this.clientSessionId);
    } catch (error) {
      // An address that cannot carry the token safely (or at all) will not improve on retry.
      this.fail(asError(error, RELAY_ERRORS.socketCreation));
      return started;
    }
    this.arm("ready", READY_TIMEOUT_MS, () => {
      this.emit("start_timeout");
      this.fail(new Error(RELAY_ERRORS.readyTimeout));
    });
    this.connect();
    return started;
  }

  pushFrame(data: string): void {
    const bytes = decodeBase64(data);
    if (this.ready && !this.failure && this.socket?.readyState === OPEN) this.sendFrame(this.socket, bytes);
    else this.queue.push(bytes);
  }

  stop(context: RelayStopContext = {}): Promise<TranscriptionResult> {
    if (this.failure) return Promise.reject(this.failure);
    const stopped = new Promise<TranscriptionResult>((resolve, reject) => {
      this.pendingStop = { resolve, reject };
    });
    this.stopContext = context;
    this.stopRequested = true;
    this.trySendStop();
    this.arm("final", FINAL_TIMEOUT_MS, () => {
      this.emit("final_timeout");
      this.fail(new Error(RELAY_ERRORS.stopTimeout));
    });
    return stopped;
  }

  abort(): void {
    if (!this.failure) this.fail(new Error(RELAY_ERRORS.aborted));
  }

  snapshot(): RelayTransportSnapshot {
    const buffered = this.socket ? this.socket.bufferedAmount : 0;
    this.observeBuffered(buffered);
    const elapsed = (at: number | undefined) => (at === undefined ? undefined : Math.max(0, at - this.createdAt));
    const snapshot: RelayTransportSnapshot = {
      clientSessionId: this.clientSessionId,
      elapsedMs: Math.max(0, Date.now() - this.createdAt),
      connectAttempt: this.attempt,
      readyState: this.socket ? this.socket.readyState : null,
      framesSent: this.framesSent,
      bytesSent: this.bytesSent,
      bufferedAmount: this.bufferedAmount,
      maxBufferedAmount: this.maxBufferedAmount,
      pendingFrames: this.queue.length,
    };
    const optional: Partial<RelayTransportSnapshot> = {
      socketCreatedElapsedMs: elapsed(this.times.socketCreated),
      socketOpenedElapsedMs: elapsed(this.times.socketOpened),
      readyElapsedMs: elapsed(this.times.ready),
      lastInboundElapsedMs: elapsed(this.times.lastInbound),
      lastPartialElapsedMs: elapsed(this.times.lastPartial),
      stopSentElapsedMs: elapsed(this.times.stopSent),
      stopAckElapsedMs: elapsed(this.times.stopAck),
    };
    if (optional.stopSentElapsedMs !== undefined && optional.stopAckElapsedMs !== undefined) {
      optional.stopAckLatencyMs = optional.stopAckElapsedMs - optional.stopSentElapsedMs;
    }
    optional.finalElapsedMs = elapsed(this.times.final);
    if (this.lastClose) {
      optional.closeCode = this.lastClose.code;
      optional.closeReason = this.lastClose.reason;
      optional.closeWasClean = this.lastClose.wasClean;
    }
    for (const [key, value] of Object.entries(optional)) {
      if (value !== undefined) (snapshot as unknown as Record<string, unknown>)[key] = value;
    }
    return snapshot;
  }

  private connect(): void {
    this.attempt += 1;
    if (this.attempt > 1) this.emit("connect_retry");
    let socket: RelaySocket;
    try {
      socket = (this.options.createWebSocket ?? defaultSocket)(this.address as string);
    } catch (error) {
      this.retryOrFail(asError(error, RELAY_ERRORS.socketCreation));
      return;
    }
    this.socket = socket;
    socket.binaryType = "arraybuffer";
    this.times.socketCreated = Date.now();
    this.emit("socket_created");

    const current = () => this.socket === socket;
    socket.onopen = () => {
      if (current()) void this.onOpen(socket);
    };
    socket.onmessage = (event) => {
      if (current()) this.onMessage(event.data);
    };
    socket.onerror = () => {
      if (!current()) return;
      this.emit("socket_error");
      const error = new Error(RELAY_ERRORS.connectionError);
      if (this.ready) this.fail(error);
      else this.retryOrFail(error);
    };
    socket.onclose = (event) => {
      if (!current()) return;
      this.lastClose = { code: event.code, reason: sanitizeCloseReason(event.reason), wasClean: event.wasClean };
      this.emit("socket_closed");
      const error = new Error(RELAY_ERRORS.closedBeforeCompleting);
      if (!this.ready && this.pendingStart) this.retryOrFail(error);
      // Once ready, only the final may end the connection: a close while the user still speaks
      // leaves no way to send the stop or receive the text, so the stop must not wait for them.
      else if (this.pendingStart || this.pendingStop || (this.ready && !this.finalReceived)) this.fail(error);
    };
  }

  private async onOpen(socket: RelaySocket): Promise<void> {
    this.times.socketOpened = Date.now();
    this.emit("socket_opened");
    let context: RelayStartContext = {};
    const given = this.options.startContext;
    if (typeof given === "function") {
      try {
        context = await given();
      } catch {
        console.warn("voice relay: start context resolution failed; starting without it");
      }
    } else if (given) {
      context = given;
    }
    // The wait above let other events run: the socket may be gone or the client failed.
    if (this.failure || this.socket !== socket || socket.readyState !== OPEN) return;
    socket.send(JSON.stringify(this.startMessage(context)));
  }

  private startMessage(context: RelayStartContext): Record<string, unknown> {
    const message: Record<string, unknown> = {
      type: "start",
      clientSessionId: this.clientSessionId,
      capabilities: [STOP_ACK_CAPABILITY],
      sampleRate: this.options.sampleRate,
    };
    const optional: [string, string | null | undefined][] = [
      ["language", this.options.language],
      ["bundleId", context.bundleId],
      ["websiteDomain", context.websiteDomain],
      ["contextText", context.contextText],
      ["token", this.options.token],
      ["activeContext", this.options.activeContext],
    ];
    for (const [key, value] of optional) if (nonEmpty(value)) message[key] = value;
    return message;
  }

  private stopMessage(): Record<string, unknown> {
    const context = this.stopContext;
    const message: Record<string, unknown> = { type: "stop" };
    if (nonEmpty(context.contextBefore)) message.contextBefore = context.contextBefore;
    if (nonEmpty(context.contextAfter)) message.contextAfter = context.contextAfter;
    if (context.dictionaryIds && context.dictionaryIds.length > 0) message.dictionaryIds = context.dictionaryIds;
    if (nonEmpty(context.appName)) message.appName = context.appName;
    if (nonEmpty(context.language)) message.language = context.language;
    if (nonEmpty(context.enhancementMode)) message.enhancementMode = context.enhancementMode;
    return message;
  }

  private onMessage(data: unknown): void {
    this.times.lastInbound = Date.now();
    let message: unknown;
    try {
      if (typeof data !== "string") throw new TypeError("binary message");
      message = JSON.parse(data);
    } catch {
      this.fail(new Error(RELAY_ERRORS.invalidMessage));
      return;
    }
    if (typeof message !== "object" || message === null || Array.isArray(message)) return;
    const fields = message as Record<string, unknown>;
    switch (fields.type) {
      case "ready":
        this.onReady(fields.capabilities);
        break;
      case "partial":
        this.times.lastPartial = Date.now();
        this.options.onPartial?.(typeof fields.text === "string" ? fields.text : "");
        break;
      case "stop_ack":
        if (!this.stopSent || this.stopAckSeen) break;
        this.stopAckSeen = true;
        this.times.stopAck = Date.now();
        this.disarm("watchdog");
        this.emit("stop_ack_received");
        break;
      case "final":
        this.onFinal(typeof fields.text === "string" ? fields.text : "");
        break;
      case "error":
        this.fail(new Error(typeof fields.message === "string" && fields.message ? fields.message : RELAY_ERRORS.relayError));
        break;
      default:
        break;
    }
  }

  private onReady(capabilities: unknown): void {
    this.ready = true;
    this.stopAckSupported = Array.isArray(capabilities) && capabilities.includes(STOP_ACK_CAPABILITY);
    this.times.ready = Date.now();
    this.disarm("ready");
    const socket = this.socket as RelaySocket;
    for (const frame of this.queue.splice(0)) this.sendFrame(socket, frame);
    this.pendingStart?.resolve();
    this.pendingStart = null;
    this.emit("ready");
    this.trySendStop();
  }

  private trySendStop(): void {
    if (!this.stopRequested || this.stopSent || !this.ready || this.socket?.readyState !== OPEN) return;
    this.socket.send(JSON.stringify(this.stopMessage()));
    this.stopSent = true;
    this.times.stopSent = Date.now();
    this.emit("stop_sent");
    if (this.stopAckSupported) {
      this.arm("watchdog", STOP_ACK_WATCHDOG_MS, () => this.emit("stop_ack_delayed"));
    }
  }

  private onFinal(text: string): void {
    this.finalReceived = true;
    this.disarm("final");
    this.disarm("watchdog");
    this.times.final = Date.now();
    this.emit("final_received");
    const trimmed = transcriptText(text).trim();
    this.pendingStop?.resolve(trimmed ? { status: "ok", text: trimmed } : { status: "noise", text: "" });
    this.pendingStop = null;
    this.socket?.close(1000, "completed");
  }

  private sendFrame(socket: RelaySocket, bytes: Uint8Array): void {
    socket.send(bytes);
    this.framesSent += 1;
    this.bytesSent += bytes.byteLength;
    this.observeBuffered(socket.bufferedAmount);
  }

  private observeBuffered(value: number): void {
    this.bufferedAmount = Number.isFinite(value) && value >= 0 ? value : 0;
    this.maxBufferedAmount = Math.max(this.maxBufferedAmount, this.bufferedAmount);
  }

  private retryOrFail(error: Error): void {
    if (this.attempt >= this.maxAttempts || this.failure) {
      this.fail(error);
      return;
    }
    this.detachSocket();
    this.arm("reconnect", this.options.reconnectDelayMs ?? DEFAULT_RECONNECT_DELAY_MS, () => {
      if (this.failure || this.ready) return;
      this.options.onReconnectAttempt?.(this.attempt + 1, error);
      this.connect();
    });
  }

  private fail(error: Error): void {
    if (this.failure) return;
    this.failure = error;
    for (const name of ["final", "watchdog", "ready", "reconnect"] as const) this.disarm(name);
    this.pendingStart?.reject(error);
    this.pendingStop?.reject(error);
    this.pendingStart = null;
    this.pendingStop = null;
    this.detachSocket();
  }

  private detachSocket(): void {
    const socket = this.socket;
    this.socket = null;
    socket?.close();
  }

  private arm(name: TimerName, delayMs: number, fire: () => void): void {
    this.disarm(name);
    this.timers.set(
      name,
      setTimeout(() => {
        this.timers.delete(name);
        fire();
      }, delayMs),
    );
  }

  private disarm(name: TimerName): void {
    const timer = this.timers.get(name);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(name);
  }

  private emit(type: RelayTransportEventType): void {
    const listener = this.options.onTransportEvent;
    if (!listener) return;
    try {
      listener({ type, occurredAtMs: Date.now(), snapshot: this.snapshot() });
    } catch {
      console.warn("voice relay: transport diagnostics callback failed");
    }
  }
}
