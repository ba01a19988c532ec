import { describe, expect, it, onTestFinished, vi } from "vitest";

import { DEFAULT_SETTINGS } from "../settings/schema";
import { createAccountData } from "./accountData";
import { DICTIONARIES_PATH } from "./dictionaries";
import { ORGANIZATION_CONTEXTS_PATH } from "./organizationContexts";
import { POWER_PROFILES_PATH } from "./powerProfileCache";
import { apiError, createFakeAccountClient } from "./testing/fakeAccountClient";
import { createFakeActiveContext } from "./testing/fakeActiveContext";
import { appTrigger, profile } from "./testing/profiles";
import { VOICE_USAGE_PATH } from "./voiceUsage";

const SESSION_KEY = "zarn-voice.active-power-profile-session";
const terminal = "/usr/bin/xfce4-terminal";

function setUp() {
  const fake = createFakeAccountClient();
  fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "realtime", voiceRelayUrl: "  ", maxSentenceDurationSecs: 60 });
  fake.respond("GET", ORGANIZATION_CONTEXTS_PATH, { contexts: [] });
  fake.respond("GET", DICTIONARIES_PATH, [{ id: 3, name: "Shell", entryCount: 0 }]);
  fake.respond("GET", `${DICTIONARIES_PATH}/3`, { id: 3, name: "Shell", description: null, entries: [] });
  fake.respond("GET", POWER_PROFILES_PATH, [
    profile({ id: 5, appTriggers: [appTrigger(terminal)], dictionaryIds: [3, 1] }),
    profile({ id: 6, isDefault: true }),
  ]);
  const data = createAccountData({
    client: fake.client,
    activeContext: createFakeActiveContext(),
  });
  onTestFinished(() => data.stop());
  const settled = () =>
    vi.waitFor(() => {
      expect(data.profiles.getSnapshot().profiles.length).toBeGreaterThan(0);
      expect(data.voiceUsage.getSnapshot().record).not.toBeNull();
      expect(data.dictionaries.getSnapshot().selectedId).toBe(3);
    });
  return { fake, data, settled };
}

describe("account data while signed in", () => {
  it("loads everything at sign-in and gives each recording its configuration", async () => {
    const { data, settled } = setUp();
    data.start(42);
    await settled();

    const config = data.beginDictation({
      settings: DEFAULT_SETTINGS,
      target: { appName: "Terminal", bundleId: terminal, websiteDomain: "" },
      forcedEnhancementMode: "faithful",
    });
    expect(config).toMatchObject({
      session: { profileId: 5, matchSource: "app", effective: { dictionaryIds: [3, 1], matchedProfileId: 5 } },
    });
    expect(window.localStorage.getItem(SESSION_KEY)).not.toBeNull();
    expect(data.beginDictation({ settings: DEFAULT_SETTINGS }).session.effective).not.toHaveProperty("dictionaryIds");
  });

  it("falls back to the user's cached profiles when the service fails", async () => {
    window.localStorage.setItem("zarn-voice.power-profiles.42", JSON.stringify([profile({ id: 9, isDefault: true })]));
    const { fake, data } = setUp();
    fake.respond("GET", POWER_PROFILES_PATH, () => Promise.reject(apiError(500)));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    data.start(42);
    await vi.waitFor(() => expect(data.profiles.getSnapshot().profiles.map((item) => item.id)).toEqual([9]));
    expect(data.beginDictation({ settings: DEFAULT_SETTINGS, target: {} }).session.profileId).toBe(9);
  });

  it("uses the cached profiles for a recording before the list has loaded", () => {
    window.localStorage.setItem("zarn-voice.power-profiles.42", JSON.stringify([profile({ id: 9, isDefault: true })]));
    const { fake, data } = setUp();
    fake.respond("GET", POWER_PROFILES_PATH, () => new Promise(() => {}));
    data.start(42);
    expect(data.profilesForRecording().map((item) => item.id)).toEqual([9]);
  });

  it("forgets the records at sign-out but keeps the profile cache", async () => {
    const { data, settled } = setUp();
    data.start(42);
    await settled();
    data.beginDictation({ settings: DEFAULT_SETTINGS });
    data.stop();
    expect(data.voiceUsage.getSnapshot().record).toBeNull();
    expect(data.profiles.getSnapshot()).toEqual({ userId: null, profiles: [] });
    expect(data.dictionaries.getSnapshot().dictionaries).toEqual([]);
    expect(window.localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(window.localStorage.getItem("zarn-voice.power-profiles.42")).not.toBeNull();
  });

  it("drops the previous user's late profile answer when another user signs in", async () => {
    const { fake, data } = setUp();
    let answerFirst!: (value: unknown) => void;
    fake.respond("GET", POWER_PROFILES_PATH, () => new Promise((resolve) => (answerFirst = resolve)));
    data.start(42);
    fake.respond("GET", POWER_PROFILES_PATH, [profile({ id: 77 })]);
    data.start(43);
    await vi.waitFor(() => expect(data.profiles.getSnapshot().profiles.map((item) => item.id)).toEqual([77]));
    answerFirst([profile({ id: 5 })]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(data.profiles.getSnapshot()).toMatchObject({ userId: 43, profiles: [{ id: 77 }] });
  });
});
