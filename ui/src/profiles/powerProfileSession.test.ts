import { describe, expect, it, vi } from "vitest";

import { DEFAULT_SETTINGS } from "../settings/schema";
import type { PowerProfileMatch } from "./matchPowerProfile";
import {
  clearPowerProfileSession,
  recoverPowerProfileSession,
  startPowerProfileSession,
} from "./powerProfileSession";

const SESSION_KEY = "zarn-voice.active-power-profile-session";
const environment = { now: () => new Date("2026-03-01T10:00:00.000Z"), newId: () => "session-1" };

function matchWith(effectiveOverrides: PowerProfileMatch["effectiveOverrides"]): PowerProfileMatch {
  return { profileId: 8, profileName: "Chat", matchSource: "app", bundleId: "/usr/bin/chat", effectiveOverrides };
}

describe("startPowerProfileSession", () => {
  it.each([
    ["zh", false, "auto"],
    ["taigi", false, "auto"],
    ["taigi", true, "taigi"],
    ["klingon", true, "auto"],
  ])("a language override %j with Taiwanese %j dictates as %j", (language, taigi, expected) => {
    const session = startPowerProfileSession(DEFAULT_SETTINGS, matchWith({ language }), null, taigi, environment);
    expect(session.effective.language).toBe(expected);
  });

  it("applies the language rule to the settings' language without an override", () => {
    const settings = { ...DEFAULT_SETTINGS, language: "taigi" as const };
    expect(startPowerProfileSession(settings, null, null, true, environment).effective.language).toBe("taigi");
    expect(startPowerProfileSession(settings, null, null, false, environment).effective.language).toBe("auto");
  });

  it("takes the profile's paste and dictionaries, the hotkey's mode, and stores the session", () => {
    const settings = { ...DEFAULT_SETTINGS, pasteAfterTranscription: true, enhancementMode: "faithful" as const };
    const match = matchWith({ pasteAfterTranscription: false, dictionaryIds: [3, 1] });
    const session = startPowerProfileSession(settings, match, "formatted", false, environment);
    expect(session).toEqual({
      sessionId: "session-1",
      startedAt: "2026-03-01T10:00:00.000Z",
      profileId: 8,
      profileName: "Chat",
      matchSource: "app",
      bundleId: "/usr/bin/chat",
      baseline: { language: "auto", pasteAfterTranscription: true, enhancementMode: "faithful" },
      effective: {
        language: "auto",
        pasteAfterTranscription: false,
        enhancementMode: "formatted",
        dictionaryIds: [3, 1],
        matchedProfileId: 8,
      },
    });
    expect(JSON.parse(window.localStorage.getItem(SESSION_KEY) ?? "null")).toEqual(session);
  });

  it("without a profile keeps the settings and names no profile nor dictionaries", () => {
    const session = startPowerProfileSession(DEFAULT_SETTINGS, null, null, false, environment);
    expect(session.effective).toEqual({ language: "auto", pasteAfterTranscription: true, enhancementMode: "faithful" });
    expect(session).not.toHaveProperty("profileId");
  });
});

describe("recovering a session left behind", () => {
  it("answers it once and removes the key", () => {
    const stored = startPowerProfileSession(DEFAULT_SETTINGS, null, null, false, environment);
    expect(recoverPowerProfileSession()).toEqual(stored);
    expect(window.localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(recoverPowerProfileSession()).toBeNull();
  });

  it.each([
    ["text that is not JSON", "{not json"],
    ["JSON that is no session", "[1,2]"],
    ["a session without its effective values", JSON.stringify({ sessionId: "s", startedAt: "t", baseline: {} })],
  ])("removes %s and answers nothing", (_, text) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    window.localStorage.setItem(SESSION_KEY, text);
    expect(recoverPowerProfileSession()).toBeNull();
    expect(window.localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it("is gone after clearing", () => {
    startPowerProfileSession(DEFAULT_SETTINGS, null, null, false, environment);
    clearPowerProfileSession();
    expect(recoverPowerProfileSession()).toBeNull();
  });
});
