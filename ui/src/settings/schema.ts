// The user's preferences, validated with defaults whenever they are read or written. Fields
// outside this list are dropped.
import { z } from "zod";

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
  recordingTrigger: z.enum(RECORDING_TRIGGERS).default("fn"),
  hotkey: z.string().default(DEFAULT_HOTKEY),
  language: z.enum(DICTATION_LANGUAGES).default("auto"),
  enhancementMode: z.enum(["faithful", "formatted"]).default("faithful"),
  formattedDictationTrigger: z.enum(RECORDING_TRIGGERS).default("shortcut"),
  formattedDictationHotkey: z.string().default(DEFAULT_FORMATTED_HOTKEY),
  uiLocale: z.enum(["auto", "en", "zh-TW"]).default("auto"),
  autoStart: z.boolean().default(false),
  // Kept and saved; nothing reads it.
  soundFeedback: z.boolean().default(true),
  pasteAfterTranscription: z.boolean().default(true),
  microphoneDeviceId: z.string().nullable().default(null),
  microphoneDeviceLabel: z.string().nullable().default(null),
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
