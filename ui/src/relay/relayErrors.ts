// The relay client's failure texts. Callers compare messages, not classes, because a failure
// may also be the relay's own text or whatever the socket factory threw.
export const RELAY_ERRORS = {
  readyTimeout: "voice relay ready timed out",
  stopTimeout: "voice relay stop timed out",
  connectionError: "voice relay connection error",
  closedBeforeCompleting: "voice relay closed before completing",
  invalidMessage: "voice relay sent an invalid message",
  relayError: "voice relay error",
  aborted: "voice relay aborted",
  socketCreation: "failed to open voice relay socket",
  // The start message carries the user's bearer token: it never travels unencrypted over a network.
  insecureAddress: "voice relay address must use wss:// unless it points at this machine",
  unsupportedAddress: "voice relay address must be a ws:// or wss:// address",
} as const;

export type RelayFallbackReason =
  | "ready_timeout"
  | "stop_timeout"
  | "connection_error"
  | "closed_before_final"
  | "invalid_response"
  | "relay_error";

const REASON_BY_MESSAGE: Record<string, RelayFallbackReason> = {
  [RELAY_ERRORS.readyTimeout]: "ready_timeout",
  [RELAY_ERRORS.stopTimeout]: "stop_timeout",
  [RELAY_ERRORS.connectionError]: "connection_error",
  [RELAY_ERRORS.closedBeforeCompleting]: "closed_before_final",
  [RELAY_ERRORS.invalidMessage]: "invalid_response",
};

// The reason code the batch upload carries when it replaces a failed relay.
export function relayFallbackReason(error: unknown): RelayFallbackReason {
  const message = error instanceof Error ? error.message : String(error);
  return REASON_BY_MESSAGE[message] ?? "relay_error";
}
