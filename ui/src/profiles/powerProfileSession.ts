// The record a recording carries from start to stop: which profile applied and the language,
// paste behaviour, enhancement mode and dictionaries that follow from it. It is kept in
// storage while the recording runs so that a reload can tell what was interrupted.
import { z } from "zod";

import type { DictationLanguage, EnhancementMode, Settings } from "../settings/schema";
import { DICTATION_LANGUAGES, effectiveDictationLanguage } from "../settings/schema";
import { storageKeys } from "../settings/storageKeys";
import { readStoredJson } from "../settings/storedValues";
import type { MatchSource, PowerProfileMatch } from "./matchPowerProfile";
import type { KeyValueStorage } from "./powerProfileCache";

export interface SessionBaseline {
  language: DictationLanguage;
  pasteAfterTranscription: boolean;
  enhancementMode: EnhancementMode;
}

export interface SessionEffective {
  language: "auto" | "taigi";
  pasteAfterTranscription: boolean;
  enhancementMode: EnhancementMode;
  dictionaryIds?: number[];
  matchedProfileId?: number;
}

export interface PowerProfileSession {
  sessionId: string;
  startedAt: string;
  profileId?: number;
  profileName?: string;
  matchSource?: MatchSource;
  bundleId?: string;
  websiteDomain?: string;
  baseline: SessionBaseline;
  effective: SessionEffective;
}

const enhancementModes = z.enum(["faithful", "formatted"]);

// What an earlier page stored, checked before anything reads it.
const storedSessionSchema = z.object({
  sessionId: z.string(),
  startedAt: z.string(),
  profileId: z.number().optional(),
  profileName: z.string().optional(),
  matchSource: z.enum(["website", "app", "default"]).optional(),
  bundleId: z.string().optional(),
  websiteDomain: z.string().optional(),
  baseline: z.object({
    language: z.enum(DICTATION_LANGUAGES),
    pasteAfterTranscription: z.boolean(),
    enhancementMode: enhancementModes,
  }),
  effective: z.object({
    language: z.enum(["auto", "taigi"]),
    pasteAfterTranscription: z.boolean(),
    enhancementMode: enhancementModes,
    dictionaryIds: z.array(z.number()).optional(),
    matchedProfileId: z.number().optional(),
  }),
});

export interface SessionEnvironment {
  storage?: KeyValueStorage;
  now?: () => Date;
  newId?: () => string;
}

// A profile's language override is free text from the service; anything outside the known
// languages dictates as "auto", as "zh" and "en" do.
function languageOf(text: string): DictationLanguage {
  return (DICTATION_LANGUAGES as readonly string[]).includes(text) ? (text as DictationLanguage) : "auto";
}

function buildPowerProfileSession(
  settings: Pick<Settings, "language" | "pasteAfterTranscription" | "enhancementMode">,
  match: PowerProfileMatch | null,
  forcedEnhancementMode: EnhancementMode | null,
  taigiVoiceEnabled: boolean,
  environment: Pick<SessionEnvironment, "now" | "newId"> = {},
): PowerProfileSession {
  const now = environment.now ?? (() => new Date());
  const newId = environment.newId ?? (() => crypto.randomUUID());
  const baseline: SessionBaseline = {
    language: settings.language,
    pasteAfterTranscription: settings.pasteAfterTranscription,
    enhancementMode: settings.enhancementMode,
  };
  const overrides = match?.effectiveOverrides;
  const effective: SessionEffective = {
    language: effectiveDictationLanguage(
      overrides?.language !== undefined ? languageOf(overrides.language) : baseline.language,
      taigiVoiceEnabled,
    ),
    pasteAfterTranscription: overrides?.pasteAfterTranscription ?? baseline.pasteAfterTranscription,
    enhancementMode: forcedEnhancementMode ?? baseline.enhancementMode,
  };
  if (overrides?.dictionaryIds?.length) effective.dictionaryIds = [...overrides.dictionaryIds];
  if (match) effective.matchedProfileId = match.profileId;

  const session: PowerProfileSession = { sessionId: newId(), startedAt: now().toISOString(), baseline, effective };
  if (match) {
    session.profileId = match.profileId;
    session.profileName = match.profileName;
    session.matchSource = match.matchSource;
    if (match.bundleId !== undefined) session.bundleId = match.bundleId;
    if (match.websiteDomain !== undefined) session.websiteDomain = match.websiteDomain;
  }
  return session;
}

// Builds the session and keeps it in storage for the length of the recording.
export function startPowerProfileSession(
  settings: Pick<Settings, "language" | "pasteAfterTranscription" | "enhancementMode">,
  match: PowerProfileMatch | null,
  forcedEnhancementMode: EnhancementMode | null,
  taigiVoiceEnabled: boolean,
  environment: SessionEnvironment = {},
): PowerProfileSession {
  const session = buildPowerProfileSession(settings, match, forcedEnhancementMode, taigiVoiceEnabled, environment);
  const storage = environment.storage ?? window.localStorage;
  try {
    storage.setItem(storageKeys.activePowerProfileSession, JSON.stringify(session));
  } catch (error) {
    // Only the recovery note after a reload depends on it; the dictation goes on.
    console.warn("account: could not store the power-profile session", error);
  }
  return session;
}

// Reads and removes the session a previous page left behind; null when absent, not JSON or
// not a session.
export function recoverPowerProfileSession(storage: KeyValueStorage = window.localStorage): PowerProfileSession | null {
  const session = readStoredJson(
    storageKeys.activePowerProfileSession,
    (parsed): PowerProfileSession | null => storedSessionSchema.safeParse(parsed).data ?? null,
    storage,
  );
  storage.removeItem(storageKeys.activePowerProfileSession);
  return session;
}

export function clearPowerProfileSession(storage: KeyValueStorage = window.localStorage): void {
  storage.removeItem(storageKeys.activePowerProfileSession);
}
