// The user's preferences, validated with defaults whenever they are read or written. Fields
// outside this list are dropped.
// The small form of the validation library: the main page reads the settings before its
// first paint, and the full form's code and schema objects would be parsed and built first.
import * as z from "zod/mini";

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

export const settingsSchema = z.object({
  recordingTrigger: z._default(z.enum(RECORDING_TRIGGERS), "fn"),
  hotkey: z._default(z.string(), DEFAULT_HOTKEY),
  language: z._default(z.enum(DICTATION_LANGUAGES), "auto"),
  enhancementMode: z._default(z.enum(["faithful", "formatted"]), "faithful"),
  formattedDictationTrigger: z._default(z.enum(RECORDING_TRIGGERS), "shortcut"),
  formattedDictationHotkey: z._default(z.string(), DEFAULT_FORMATTED_HOTKEY),
  uiLocale: z._default(z.enum(["auto", "en", "zh-TW"]), "auto"),
  autoStart: z._default(z.boolean(), false),
  // Kept and saved; nothing reads it.
  soundFeedback: z._default(z.boolean(), true),
  pasteAfterTranscription: z._default(z.boolean(), true),
  microphoneDeviceId: z._default(z.nullable(z.string()), null),
  microphoneDeviceLabel: z._default(z.nullable(z.string()), null),
});

export type Settings = z.infer<typeof settingsSchema>;

export const DEFAULT_SETTINGS: Settings = settingsSchema.parse({});

// Validates and strips unknown fields; the error names the first offending field.
export function validateSettings(candidate: unknown): Settings {
  const result = settingsSchema.safeParse(candidate);
  if (result.success) return result.data;
  const issue = result.error.issues[0];
  const field = issue?.path.join(".") || "settings";
  throw new Error(`Invalid settings: ${field}: ${issue?.message ?? "invalid value"}`);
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
