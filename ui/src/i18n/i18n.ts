import i18next, { type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";

import { NAMESPACES, resources } from "./resources";
import {
  type UiLanguage,
  type UiLocalePreference,
  readUiLocalePreference,
  resolveUiLanguage,
  writeUiLocalePreference,
} from "./uiLanguage";

export function createI18n(language: UiLanguage): I18n {
  const instance = i18next.createInstance();
  instance.use(initReactI18next);
  void instance.init({
    resources,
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

export const i18n = createI18n(resolveUiLanguage(readUiLocalePreference()));

// Called by the settings page after the new preference was saved: no reload needed.
export async function applyUiLocalePreference(preference: UiLocalePreference): Promise<void> {
  writeUiLocalePreference(preference);
  await i18n.changeLanguage(resolveUiLanguage(preference));
}
