// The user's preferences, validated with defaults whenever they are read or written. Fields
// outside this list are dropped.
// Checked by a table of our own rather than the validation library: the main page reads the
// settings before its first paint, and that library's code would be parsed and run first.
import type { UiLocalePreference } from "../i18n/uiLanguage";
import { type DesktopPlatform, takesWindowsBranch } from "../platform";

export const RECORDING_TRIGGERS = [
  "shortcut",
  "left_command",
  "right_command",
  "left_control",
  "right_control",
  "left_option",
  "right_option",
  "left_shift",
  "right_shift",
  "fn",
  "none",
] as const;
export type RecordingTrigger = (typeof RECORDING_TRIGGERS)[number];

export const DICTATION_LANGUAGES = ["zh", "en", "auto", "taigi"] as const;
export type DictationLanguage = (typeof DICTATION_LANGUAGES)[number];
export type EnhancementMode = "faithful" | "formatted";

export const DEFAULT_HOTKEY = "CommandOrControl+Shift+Space";
export const DEFAULT_FORMATTED_HOTKEY = "CommandOrControl+Shift+F";
export const FORMATTED_ACTION_ID = "recording_formatted";

export interface Settings {
  recordingTrigger: RecordingTrigger;
  hotkey: string;
  language: DictationLanguage;
  enhancementMode: EnhancementMode;
  formattedDictationTrigger: RecordingTrigger;
  formattedDictationHotkey: string;
  uiLocale: UiLocalePreference;
  autoStart: boolean;
  // Kept and saved; nothing reads it.
  soundFeedback: boolean;
  pasteAfterTranscription: boolean;
  microphoneDeviceId: string | null;
  microphoneDeviceLabel: string | null;
}

// What a field accepts, and the value it takes when it is missing.
interface FieldRule {
  fallback: unknown;
  accepts(value: unknown): boolean;
  expected: string;
}

const oneOf = (options: readonly string[], fallback: string): FieldRule => ({
  fallback,
  accepts: (value) => typeof value === "string" && options.includes(value),
  expected: `one of ${options.map((option) => JSON.stringify(option)).join("|")}`,
});
const ofType = (type: "string" | "boolean", fallback: unknown): FieldRule => ({
  fallback,
  accepts: (value) => typeof value === type,
  expected: type,
});
const stringOrNull: FieldRule = {
  fallback: null,
  accepts: (value) => value === null || typeof value === "string",
  expected: "string or null",
};

const FIELD_RULES: { [Field in keyof Settings]: FieldRule } = {
  recordingTrigger: oneOf(RECORDING_TRIGGERS, "fn"),
  hotkey: ofType("string", DEFAULT_HOTKEY),
  language: oneOf(DICTATION_LANGUAGES, "auto"),
  enhancementMode: oneOf(["faithful", "formatted"], "faithful"),
  formattedDictationTrigger: oneOf(RECORDING_TRIGGERS, "shortcut"),
  formattedDictationHotkey: ofType("string", DEFAULT_FORMATTED_HOTKEY),
  uiLocale: oneOf(["auto", "en", "zh-TW"], "auto"),
  autoStart: ofType("boolean", false),
  soundFeedback: ofType("boolean", true),
  pasteAfterTranscription: ofType("boolean", true),
  microphoneDeviceId: stringOrNull,
  microphoneDeviceLabel: stringOrNull,
};

function describeValue(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value === "string" ? JSON.stringify(value) : typeof value;
}

// Validates and strips unknown fields; a missing field takes its default, and the error names
// the first offending field.
export function validateSettings(candidate: unknown): Settings {
  if (typeof candidate !== "object" || candidate === null || Array.isArray(candidate)) {
    throw new Error(`Invalid settings: settings: expected object, received ${describeValue(candidate)}`);
  }
  const given = candidate as Record<string, unknown>;
  const settings: Record<string, unknown> = {};
  for (const [field, rule] of Object.entries(FIELD_RULES)) {
    const value = given[field];
    if (value === undefined) {
      settings[field] = rule.fallback;
    } else if (rule.accepts(value)) {
      settings[field] = value;
    } else {
      throw new Error(`Invalid settings: ${field}: expected ${rule.expected}, received ${describeValue(value)}`);
    }
  }
  return settings as unknown as Settings;
}

export const DEFAULT_SETTINGS: Settings = validateSettings({});

// The given fields that fail their rule, in the order of the schema.
export function invalidSettingsFields(candidate: Record<string, unknown>): (keyof Settings)[] {
  return (Object.entries(FIELD_RULES) as [keyof Settings, FieldRule][])
    .filter(([field, rule]) => candidate[field] !== undefined && !rule.accepts(candidate[field]))
    .map(([field]) => field);
}

// The single modifier key that dictates by default: right Control on the Windows branch.
export function defaultModifierTrigger(platform?: DesktopPlatform): RecordingTrigger {
  return takesWindowsBranch(platform) ? "right_control" : "fn";
}

// The language actually dictated: "zh" and "en" are covered by "auto", and Taiwanese only
// where the account has it.
export function effectiveDictationLanguage(
  language: DictationLanguage,
  taigiVoiceEnabled: boolean,
): "auto" | "taigi" {
  return language === "taigi" && taigiVoiceEnabled ? "taigi" : "auto";
}
