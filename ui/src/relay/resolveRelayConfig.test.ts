import { describe, expect, it } from "vitest";

import { resolveRelayConfig } from "./resolveRelayConfig";

const BUILD_DEFAULT = "ws://127.0.0.1:13399";

describe("resolveRelayConfig", () => {
  it.each([
    ["realtime", " wss://relay.example.net/v1 ", { enabled: true, relayUrl: "wss://relay.example.net/v1" }],
    ["realtime", "   ", { enabled: true, relayUrl: BUILD_DEFAULT }],
    ["realtime", null, { enabled: true, relayUrl: BUILD_DEFAULT }],
    ["batch", "wss://relay.example.net/v1", { enabled: false, relayUrl: "wss://relay.example.net/v1" }],
    ["Realtime", undefined, { enabled: false, relayUrl: BUILD_DEFAULT }],
  ])("stt mode %j with relay %j", (mode, url, config) => {
    expect(resolveRelayConfig(mode, url, BUILD_DEFAULT)).toEqual(config);
  });
});
