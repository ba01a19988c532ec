// The power profiles as the profiles page edits them. Unlike the matcher's reading, a profile
// here keeps whether it has a `sortOrder` at all: one without it sorts last, and an update
// must send back exactly what the profile had so that editing never moves it.
import { z } from "zod";

import { type PowerProfile, powerProfileSchema } from "../../../profiles/powerProfile";

export const editableProfileSchema = powerProfileSchema.extend({ sortOrder: z.number().int().min(0).optional() });

export type EditableProfile = Omit<PowerProfile, "sortOrder"> & { sortOrder?: number };

// What the create dialog lets a user type.
export const PROFILE_FIELD_LIMITS = { name: 30, description: 60 } as const;

export interface DictionaryChoice {
  id: number;
  name: string;
}

export interface DetectedApp {
  appName: string;
  bundleId: string;
}

export function sortProfiles(profiles: EditableProfile[]): EditableProfile[] {
  const rank = (profile: EditableProfile) => profile.sortOrder ?? Number.POSITIVE_INFINITY;
  return [...profiles].sort((a, b) => (rank(a) === rank(b) ? a.id - b.id : rank(a) < rank(b) ? -1 : 1));
}

// New profiles go last: one past the largest order in use, 0 when none has one.
export function nextSortOrder(profiles: EditableProfile[]): number {
  const orders = profiles.flatMap((profile) => (profile.sortOrder === undefined ? [] : [profile.sortOrder]));
  return orders.length === 0 ? 0 : Math.max(...orders) + 1;
}

function overridesBody(profile: EditableProfile) {
  const { language = null, pasteAfterTranscription = null, enhancementMode = null } = profile.overrides ?? {};
  // A mode set elsewhere is sent back so that saving here does not drop it.
  return enhancementMode === null ? { language, pasteAfterTranscription } : { language, pasteAfterTranscription, enhancementMode };
}

// The body of an update, in the service's field order; the id is in the path.
export function profileBody(profile: EditableProfile) {
  return {
    name: profile.name,
    ...(profile.sortOrder === undefined ? {} : { sortOrder: profile.sortOrder }),
    description: profile.description ?? "",
    isEnabled: profile.isEnabled,
    isDefault: profile.isDefault,
    appTriggers: profile.appTriggers,
    websiteDomains: profile.websiteDomains,
    dictionaryIds: profile.dictionaryIds,
    overrides: overridesBody(profile),
  };
}

export function newProfileBody(name: string, description: string, sortOrder: number) {
  return {
    name,
    sortOrder,
    description,
    isEnabled: true,
    isDefault: false,
    appTriggers: [],
    websiteDomains: [],
    dictionaryIds: [],
    overrides: { language: null, pasteAfterTranscription: null },
  };
}

// Detected applications that no profile claims yet.
export function offeredApps(detected: DetectedApp[], profiles: EditableProfile[]): DetectedApp[] {
  const used = new Set(profiles.flatMap((profile) => profile.appTriggers.map((trigger) => trigger.bundleId)));
  return detected.filter((app) => !used.has(app.bundleId));
}

export function attachedDictionaries(profile: EditableProfile, dictionaries: DictionaryChoice[]): DictionaryChoice[] {
  return profile.dictionaryIds.flatMap((id) => dictionaries.find((dictionary) => dictionary.id === id) ?? []);
}

export function offeredDictionaries(profile: EditableProfile, dictionaries: DictionaryChoice[]): DictionaryChoice[] {
  return dictionaries.filter((dictionary) => !profile.dictionaryIds.includes(dictionary.id));
}

function renumbered(triggers: EditableProfile["appTriggers"]): EditableProfile["appTriggers"] {
  return triggers.map((trigger, index) => ({ ...trigger, sortOrder: index }));
}

export function withApp(profile: EditableProfile, app: DetectedApp): EditableProfile {
  const added = { appName: app.appName, bundleId: app.bundleId, sortOrder: profile.appTriggers.length };
  return { ...profile, appTriggers: renumbered([...profile.appTriggers, added]) };
}

export function withoutApp(profile: EditableProfile, bundleId: string): EditableProfile {
  return { ...profile, appTriggers: renumbered(profile.appTriggers.filter((trigger) => trigger.bundleId !== bundleId)) };
}

// Moves the dictionary one place earlier (-1) or later (+1) in the priority order.
export function movedDictionary(profile: EditableProfile, id: number, step: -1 | 1): EditableProfile {
  const ids = [...profile.dictionaryIds];
  const from = ids.indexOf(id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= ids.length) return profile;
  ids.splice(from, 1);
  ids.splice(to, 0, id);
  return { ...profile, dictionaryIds: ids };
}

export function withOverrides(
  profile: EditableProfile,
  patch: Partial<Pick<NonNullable<PowerProfile["overrides"]>, "language" | "pasteAfterTranscription">>,
): EditableProfile {
  const overrides = { language: null, pasteAfterTranscription: null, enhancementMode: null, ...profile.overrides, ...patch };
  return { ...profile, overrides };
}

// The language drop-down's value: "" follows the settings; Taiwanese shows only while the
// account may use it, and any other set language reads as the automatic choice.
export function languageChoice(language: string | null | undefined, taigiAllowed: boolean): "" | "auto" | "taigi" {
  if (!language) return "";
  if (language === "taigi" && taigiAllowed) return "taigi";
  return "auto";
}

export function pasteChoice(paste: boolean | null | undefined): "" | "on" | "off" {
  if (paste === true) return "on";
  if (paste === false) return "off";
  return "";
}
