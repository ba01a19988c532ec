import { describe, expect, it } from "vitest";

import { type ForegroundTarget, matchPowerProfile } from "./matchPowerProfile";
import type { PowerProfile } from "./powerProfile";
import { appTrigger, profile } from "./testing/profiles";
import { normalizeWebsiteDomain } from "./websiteDomain";

describe("normalizeWebsiteDomain", () => {
  it.each([
    ["example.com", "example.com"],
    ["  Docs.Example.COM  ", "docs.example.com"],
    ["https://example.com/some/path?q=1", "example.com"],
    ["HTTP://Example.com:8080", "example.com"],
    ["chrome-extension://abc.def/page", "abc.def"],
    ["example.com/path", "example.com"],
    ["localhost", null],
    ["http://localhost:3000", null],
    ["", null],
    ["   ", null],
    [null, null],
    ["exa mple.com", null],
  ])("%j -> %j", (input, expected) => {
    expect(normalizeWebsiteDomain(input)).toBe(expected);
  });
});

const editor = "/usr/bin/gedit";

describe("matchPowerProfile", () => {
  const website = profile({ id: 10, sortOrder: 2, websiteDomains: ["https://Example.com/docs"] });
  const app = profile({ id: 11, sortOrder: 1, appTriggers: [appTrigger(editor)] });
  const fallback = profile({ id: 12, sortOrder: 5, isDefault: true });

  it.each<[string, PowerProfile[], ForegroundTarget, number | null, string | null]>([
    ["website beats an application match of a lower sortOrder", [website, app, fallback], { bundleId: editor, websiteDomain: "mail.example.com" }, 10, "website"],
    ["a subdomain of the entry matches", [website], { websiteDomain: "a.b.example.com" }, 10, "website"],
    ["the domain itself matches whatever its case", [website], { websiteDomain: "EXAMPLE.com" }, 10, "website"],
    ["a name that only ends the same does not", [website, fallback], { websiteDomain: "badexample.com" }, 12, "default"],
    ["a website without any match falls to the application", [website, app], { bundleId: editor, websiteDomain: "other.org" }, 11, "app"],
    ["the application id must be equal exactly", [app, fallback], { bundleId: editor.toUpperCase() }, 12, "default"],
    ["blanks around the application id do not match", [app, fallback], { bundleId: ` ${editor}` }, 12, "default"],
    ["an empty application id matches no trigger", [profile({ id: 1, appTriggers: [appTrigger("")] }), fallback], { bundleId: "" }, 12, "default"],
    ["nothing in front gives the default", [website, app, fallback], {}, 12, "default"],
    ["no default gives no match", [website, app], { bundleId: "/usr/bin/xterm" }, null, null],
    ["a disabled website profile is skipped", [{ ...website, isEnabled: false }, app], { bundleId: editor, websiteDomain: "example.com" }, 11, "app"],
    ["a disabled default never matches", [{ ...fallback, isEnabled: false }], {}, null, null],
    ["an entry without a dot never matches", [profile({ id: 3, websiteDomains: ["localhost"] })], { websiteDomain: "localhost" }, null, null],
  ])("%s", (_name, profiles, target, profileId, source) => {
    const match = matchPowerProfile(profiles, target);
    expect(match?.profileId ?? null).toBe(profileId);
    expect(match?.matchSource ?? null).toBe(source);
  });

  it("orders competitors by sortOrder, then by id, whatever the list order", () => {
    const defaults = [
      profile({ id: 7, sortOrder: 1, isDefault: true }),
      profile({ id: 4, sortOrder: 1, isDefault: true }),
      profile({ id: 2, sortOrder: 3, isDefault: true }),
    ];
    expect(matchPowerProfile(defaults, {})?.profileId).toBe(4);
    const sites = [
      profile({ id: 1, sortOrder: 9, websiteDomains: ["example.com"] }),
      profile({ id: 2, sortOrder: 0, websiteDomains: ["docs.example.com"] }),
    ];
    expect(matchPowerProfile(sites, { websiteDomain: "docs.example.com" })?.profileId).toBe(2);
    // The caller's list keeps its order.
    expect(defaults.map((item) => item.id)).toEqual([7, 4, 2]);
  });

  it("reports the start-time application always and the website only for a website match", () => {
    const overrides = { language: "en", pasteAfterTranscription: false, enhancementMode: null };
    const withOverrides = { ...website, dictionaryIds: [3, 1], overrides };
    expect(matchPowerProfile([withOverrides], { bundleId: editor, websiteDomain: "mail.example.com" })).toEqual({
      profileId: 10,
      profileName: "Profile 10",
      matchSource: "website",
      bundleId: editor,
      websiteDomain: "mail.example.com",
      effectiveOverrides: { language: "en", pasteAfterTranscription: false, dictionaryIds: [3, 1] },
    });
    const byDefault = matchPowerProfile([fallback], { bundleId: editor, websiteDomain: "other.org" });
    expect(byDefault).toEqual({
      profileId: 12,
      profileName: "Profile 12",
      matchSource: "default",
      bundleId: editor,
      effectiveOverrides: {},
    });
  });

  it("leaves out overrides that are null or an empty language", () => {
    const blank = profile({
      id: 5,
      isDefault: true,
      overrides: { language: "  ", pasteAfterTranscription: null, enhancementMode: "formatted" },
    });
    expect(matchPowerProfile([blank], {})?.effectiveOverrides).toEqual({});
  });
});
