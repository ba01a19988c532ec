import { describe, expect, it } from "vitest";

import { routeForHash } from "./routes";

describe("window routes", () => {
  it.each([
    ["#recording-overlay", "recording-overlay"],
    ["#escape-cancel-notification", "escape-cancel-notification"],
    ["#transcription-notification", "transcription-notification"],
    ["#permission-restart-notification", "permission-restart-notification"],
    ["", "main"],
    ["#", "main"],
    ["#Recording-Overlay", "main"],
    ["#RECORDING-OVERLAY", "main"],
    ["#recording-overlay/", "main"],
    ["recording-overlay", "main"],
    ["#settings", "main"],
  ])("hash %j shows %s", (hash, route) => {
    expect(routeForHash(hash)).toBe(route);
  });
});
