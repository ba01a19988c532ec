// The interface language: the user's stored choice, else the web view's language.
import { readStoredValue } from "../settings/storedValues";

export type UiLanguage = "en" | "zh-TW";
export type UiLocalePreference = UiLanguage | "auto";

export const UI_LOCALE_KEY = "zarn-voice-ui-locale";

const PREFERENCES: readonly string[] = ["auto", "en", "zh-TW"];

export function readUiLocalePreference(): UiLocalePreference {
  const stored = readStoredValue(UI_LOCALE_KEY, (text) => (PREFERENCES.includes(text) ? (text as UiLocalePreference) : null));
  return stored ?? "auto";
}

export function writeUiLocalePreference(preference: UiLocalePreference): void {
  try {
    window.localStorage.setItem(UI_LOCALE_KEY, preference);
  } catch {
    // The language still changes for this page; only the next start forgets it.
  }
}

function webViewLanguage(): string {
  return typeof navigator === "undefined" ? "" : navigator.language;
}

export function resolveUiLanguage(
  preference: UiLocalePreference,
  languageTag: string = webViewLanguage(),
): UiLanguage {
  if (preference !== "auto") return preference;
  if (languageTag === "en" || languageTag === "zh-TW") return languageTag;
  const primary = (languageTag ?? "").split("-")[0]?.toLowerCase();
  // Every Chinese tag gets Traditional Chinese, the only Chinese table there is.
  if (primary === "zh") return "zh-TW";
  return "en";
}
