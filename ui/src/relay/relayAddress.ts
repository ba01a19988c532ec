// The socket address of one relay session, and the rule that keeps the bearer token of the
// start message off unencrypted network links.
import { isLocalHost } from "../config/localHost";
import { RELAY_ERRORS } from "./relayErrors";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

// A given id is kept (lower-cased) only when it is a real UUID; anything else gets a fresh one.
export function normalizeClientSessionId(value: string | undefined, randomUuid: () => string): string {
  if (value !== undefined && UUID.test(value)) return value.toLowerCase();
  return randomUuid().toLowerCase();
}

// Throws when the address is not a WebSocket address, or is plain ws:// to another machine.
export function relaySocketAddress(relayUrl: string, clientSessionId: string): string {
  const url = new URL(relayUrl);
  if (url.protocol !== "ws:" && url.protocol !== "wss:") throw new Error(RELAY_ERRORS.unsupportedAddress);
  if (url.protocol === "ws:" && !isLocalHost(url.hostname)) throw new Error(RELAY_ERRORS.insecureAddress);
  url.searchParams.set("client_session_id", clientSessionId);
  return url.toString();
}
