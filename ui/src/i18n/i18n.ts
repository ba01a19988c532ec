import i18next, { type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";

import { type LanguageTables, loadLanguageTables, NAMESPACES } from "./languageTables";
import {
  type UiLanguage,
  type UiLocalePreference,
  readUiLocalePreference,
  resolveUiLanguage,
  writeUiLocalePreference,
} from "./uiLanguage";

export type LoadedTables = Partial<Record<UiLanguage, LanguageTables>>;

export function createI18n(language: UiLanguage, loaded: LoadedTables): I18n {
  const instance = i18next.createInstance();
  instance.use(initReactI18next);
  // The page declares the language it shows: screen readers speak it, and the engine picks
  // the fonts for it.
  instance.on("languageChanged", (shown) => {
    document.documentElement.lang = shown;
  });
  void instance.init({
    resources: loaded,
    lng: language,
    fallbackLng: "en",
    ns: [...NAMESPACES],
    defaultNS: "common",
    initAsync: false,
    // React renders every interpolated value as text, so the library must not escape it
    // twice. This also means no translated text may ever be put into the page as HTML.
    interpolation: { escapeValue: false },
    returnNull: false,
  });
  return instance;
}

// The window's own instance. It holds only the texts of the languages shown so far: both tables
// hold the same keys, so the other language is not needed before the user switches to it.
export const i18n = createI18n(resolveUiLanguage(readUiLocalePreference()), {});

export function addLanguageTables(language: UiLanguage, tables: LanguageTables): void {
  for (const namespace of NAMESPACES) i18n.addResourceBundle(language, namespace, tables[namespace], true, true);
}

let latestSwitch = 0;

// Called by the settings page after the new preference was saved: no reload needed.
export async function applyUiLocalePreference(preference: UiLocalePreference): Promise<void> {
  writeUiLocalePreference(preference);
  const language = resolveUiLanguage(preference);
  const request = ++latestSwitch;
  if (!i18n.hasResourceBundle(language, "common")) addLanguageTables(language, await loadLanguageTables(language));
  // A choice made while these texts loaded wins over this one.
  if (request === latestSwitch) await i18n.changeLanguage(language);
}
