// Chooses the profile for the program and website in front when a recording starts: a
// website entry first, then an application entry, then the default profile.
import { comparePowerProfiles, type PowerProfile } from "./powerProfile";
import { websiteMatchesDomain } from "./websiteDomain";

export type MatchSource = "website" | "app" | "default";

export interface ForegroundTarget {
  // Callers pass the program's display name along; profiles select by `bundleId` only.
  appName?: string | null;
  bundleId?: string | null;
  websiteDomain?: string | null;
}

export interface EffectiveOverrides {
  language?: string;
  pasteAfterTranscription?: boolean;
  dictionaryIds?: number[];
}

export interface PowerProfileMatch {
  profileId: number;
  profileName: string;
  matchSource: MatchSource;
  bundleId?: string;
  websiteDomain?: string;
  effectiveOverrides: EffectiveOverrides;
}

function given(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}

function effectiveOverrides(profile: PowerProfile): EffectiveOverrides {
  const overrides: EffectiveOverrides = {};
  const language = profile.overrides?.language;
  if (typeof language === "string" && language.trim() !== "") overrides.language = language;
  const paste = profile.overrides?.pasteAfterTranscription;
  if (paste !== null && paste !== undefined) overrides.pasteAfterTranscription = paste;
  if (profile.dictionaryIds.length > 0) overrides.dictionaryIds = [...profile.dictionaryIds];
  return overrides;
}

export function matchPowerProfile(
  profiles: readonly PowerProfile[],
  target: ForegroundTarget,
): PowerProfileMatch | null {
  const candidates = profiles.filter((profile) => profile.isEnabled).sort(comparePowerProfiles);
  const { bundleId, websiteDomain } = target;

  let chosen: PowerProfile | undefined;
  let matchSource: MatchSource = "default";
  if (given(websiteDomain)) {
    chosen = candidates.find((profile) =>
      profile.websiteDomains.some((entry) => websiteMatchesDomain(websiteDomain, entry)),
    );
    if (chosen) matchSource = "website";
  }
  if (!chosen && given(bundleId)) {
    chosen = candidates.find((profile) => profile.appTriggers.some((trigger) => trigger.bundleId === bundleId));
    if (chosen) matchSource = "app";
  }
  if (!chosen) chosen = candidates.find((profile) => profile.isDefault);
  if (!chosen) return null;

  const match: PowerProfileMatch = {
    profileId: chosen.id,
    profileName: chosen.name,
    matchSource,
    effectiveOverrides: effectiveOverrides(chosen),
  };
  if (given(bundleId)) match.bundleId = bundleId;
  if (matchSource === "website" && given(websiteDomain)) match.websiteDomain = websiteDomain;
  return match;
}
