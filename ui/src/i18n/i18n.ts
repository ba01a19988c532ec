import { type LanguageTables, loadLanguageTables, NAMESPACES } from "./languageTables";
import { Translator } from "./translator";
import {
  type UiLanguage,
  type UiLocalePreference,
  readUiLocalePreference,
  resolveUiLanguage,
  writeUiLocalePreference,
} from "./uiLanguage";

export type LoadedTables = Partial<Record<UiLanguage, LanguageTables>>;

export function createI18n(language: UiLanguage, loaded: LoadedTables): Translator {
  const instance = new Translator(language, "en", "common");
  for (const [tablesLanguage, tables] of Object.entries(loaded)) {
    for (const namespace of NAMESPACES) instance.addTable(tablesLanguage, namespace, tables[namespace]);
  }
  // The page declares the language it shows: screen readers speak it, and the engine picks
  // the fonts for it.
  document.documentElement.lang = language;
  instance.onLanguageChanged((shown) => {
    document.documentElement.lang = shown;
  });
  return instance;
}

// The window's own instance. It holds only the texts of the languages shown so far: both tables
// hold the same keys, so the other language is not needed before the user switches to it.
export const i18n = createI18n(resolveUiLanguage(readUiLocalePreference()), {});

export function addLanguageTables(language: UiLanguage, tables: LanguageTables): void {
  for (const namespace of NAMESPACES) i18n.addTable(language, namespace, tables[namespace]);
}

let latestSwitch = 0;

// Called by the settings page after the new preference was saved: no reload needed.
export async function applyUiLocalePreference(preference: UiLocalePreference): Promise<void> {
  writeUiLocalePreference(preference);
  const language = resolveUiLanguage(preference);
  const request = ++latestSwitch;
  if (!i18n.hasTable(language, "common")) addLanguageTables(language, await loadLanguageTables(language));
  // A choice made while these texts loaded wins over this one.
  if (request === latestSwitch) await i18n.changeLanguage(language);
}
