// Whether a dictation streams to the relay at all, and to which address.
export interface RelayConfig {
  enabled: boolean;
  relayUrl: string;
}

export function resolveRelayConfig(
  serverSttMode: string | null | undefined,
  serverRelayUrl: string | null | undefined,
  envRelayUrl: string,
): RelayConfig {
  const fromServer = (serverRelayUrl ?? "").trim();
  return { enabled: serverSttMode === "realtime", relayUrl: fromServer || envRelayUrl };
}
