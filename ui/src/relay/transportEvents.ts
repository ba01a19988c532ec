// What the relay client reports at each transport milestone, and the pure rules applied to it.
export const RELAY_TRANSPORT_EVENT_TYPES = [
  "connect_retry",
  "socket_created",
  "socket_opened",
  "socket_error",
  "socket_closed",
  "ready",
  "start_timeout",
  "stop_sent",
  "stop_ack_received",
  "stop_ack_delayed",
  "final_received",
  "final_timeout",
] as const;

export type RelayTransportEventType = (typeof RELAY_TRANSPORT_EVENT_TYPES)[number];

// Field order matters: the flow log and the native log line show the fields as listed here.
export interface RelayTransportSnapshot {
  clientSessionId: string;
  elapsedMs: number;
  connectAttempt: number;
  readyState: number | null;
  framesSent: number;
  bytesSent: number;
  bufferedAmount: number;
  maxBufferedAmount: number;
  pendingFrames: number;
  socketCreatedElapsedMs?: number;
  socketOpenedElapsedMs?: number;
  readyElapsedMs?: number;
  lastInboundElapsedMs?: number;
  lastPartialElapsedMs?: number;
  stopSentElapsedMs?: number;
  stopAckElapsedMs?: number;
  stopAckLatencyMs?: number;
  finalElapsedMs?: number;
  closeCode?: number;
  closeReason?: string;
  closeWasClean?: boolean;
}

export interface RelayTransportEvent {
  type: RelayTransportEventType;
  occurredAtMs: number;
  snapshot: RelayTransportSnapshot;
}

const MAX_CLOSE_REASON = 120;
const CLOSE_REASON_ALPHABET = /^[A-Za-z0-9 _.:/-]+$/;
export const REDACTED_CLOSE_REASON = "redacted_non_ascii";

// The native logger accepts only this alphabet and length, so a relay's free-form close reason
// is cut down to it or replaced.
export function sanitizeCloseReason(reason: string | undefined | null): string | undefined {
  if (!reason) return undefined;
  const cut = reason.trim().slice(0, MAX_CLOSE_REASON);
  return cut.length > 0 && CLOSE_REASON_ALPHABET.test(cut) ? cut : REDACTED_CLOSE_REASON;
}

const ANOMALIES: ReadonlySet<RelayTransportEventType> = new Set([
  "stop_ack_delayed",
  "start_timeout",
  "final_timeout",
  "socket_error",
]);

export function isRelayAnomaly(event: RelayTransportEvent): boolean {
  if (ANOMALIES.has(event.type)) return true;
  if (event.type !== "socket_closed") return false;
  return event.snapshot.closeCode !== 1000 || event.snapshot.closeWasClean === false;
}

// The flat form the native log command takes: the event's type and time, then the snapshot.
export function flattenTransportEvent(event: RelayTransportEvent): Record<string, unknown> {
  return { eventType: event.type, occurredAtMs: event.occurredAtMs, ...event.snapshot };
}
