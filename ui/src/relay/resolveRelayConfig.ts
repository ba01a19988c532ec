// Whether a dictation streams to the relay at all, and to which address.
import { type BuildConfig, buildConfig } from "../config/buildConfig";
import { isLocalHost } from "../config/localHost";

export interface RelayConfig {
  enabled: boolean;
  relayUrl: string;
}

export type RelayBuildPolicy = Pick<BuildConfig, "production" | "allowLocalApi">;

function pointsAtThisMachine(relayUrl: string): boolean {
  try {
    return isLocalHost(new URL(relayUrl).hostname);
  } catch {
    // Not an address at all: the relay client refuses it with its own error.
    return false;
  }
}

// The build's default address, unless a shipped build must not use it. The start message
// carries the user's bearer token, and a port on this machine is one any local user may
// listen on: a production build has no relay there unless the local-address switch says so.
function usableDefault(envRelayUrl: string, build: RelayBuildPolicy): string {
  if (!build.production || build.allowLocalApi) return envRelayUrl;
  return pointsAtThisMachine(envRelayUrl) ? "" : envRelayUrl;
}

// Without a usable address the dictation is not streamed; it is uploaded whole when it stops.
export function resolveRelayConfig(
  serverSttMode: string | null | undefined,
  serverRelayUrl: string | null | undefined,
  envRelayUrl: string,
  build: RelayBuildPolicy = buildConfig,
): RelayConfig {
  const relayUrl = (serverRelayUrl ?? "").trim() || usableDefault(envRelayUrl, build);
  return { enabled: serverSttMode === "realtime" && relayUrl !== "", relayUrl };
}
