import { describe, expect, it } from "vitest";

import { type RelayBuildPolicy, resolveRelayConfig } from "./resolveRelayConfig";

const BUILD_DEFAULT = "ws://127.0.0.1:13399";
const DEVELOPMENT: RelayBuildPolicy = { production: false, allowLocalApi: false };
const SHIPPED: RelayBuildPolicy = { production: true, allowLocalApi: false };
const SHIPPED_WITH_LOCAL_SWITCH: RelayBuildPolicy = { production: true, allowLocalApi: true };

describe("resolveRelayConfig", () => {
  it.each([
    ["realtime", " wss://relay.example.net/v1 ", { enabled: true, relayUrl: "wss://relay.example.net/v1" }],
    ["realtime", "   ", { enabled: true, relayUrl: BUILD_DEFAULT }],
    ["realtime", null, { enabled: true, relayUrl: BUILD_DEFAULT }],
    ["batch", "wss://relay.example.net/v1", { enabled: false, relayUrl: "wss://relay.example.net/v1" }],
    ["Realtime", undefined, { enabled: false, relayUrl: BUILD_DEFAULT }],
  ])("stt mode %j with relay %j", (mode, url, config) => {
    expect(resolveRelayConfig(mode, url, BUILD_DEFAULT, DEVELOPMENT)).toEqual(config);
  });

  // The start message carries the bearer token: a shipped build never offers it to whoever
  // listens on a port of this machine, and the dictation is uploaded instead.
  it.each<[string, RelayBuildPolicy, string | null, string, { enabled: boolean; relayUrl: string }]>([
    ["shipped, no relay named, loopback default", SHIPPED, null, BUILD_DEFAULT, { enabled: false, relayUrl: "" }],
    ["shipped, blank relay, localhost default", SHIPPED, "  ", "ws://localhost:13399", { enabled: false, relayUrl: "" }],
    ["shipped, no relay named, IPv6 loopback default", SHIPPED, null, "wss://[::1]:13399", { enabled: false, relayUrl: "" }],
    ["shipped, no relay named, remote default", SHIPPED, null, "wss://relay.example.net", { enabled: true, relayUrl: "wss://relay.example.net" }],
    ["shipped, the account names its relay", SHIPPED, "wss://relay.example.net/v1", BUILD_DEFAULT, { enabled: true, relayUrl: "wss://relay.example.net/v1" }],
    ["shipped with the local-address switch", SHIPPED_WITH_LOCAL_SWITCH, null, BUILD_DEFAULT, { enabled: true, relayUrl: BUILD_DEFAULT }],
    ["a development build", DEVELOPMENT, null, BUILD_DEFAULT, { enabled: true, relayUrl: BUILD_DEFAULT }],
  ])("%s", (_case, build, serverUrl, envUrl, config) => {
    expect(resolveRelayConfig("realtime", serverUrl, envUrl, build)).toEqual(config);
  });
});
