import { createContext, type ReactNode, useCallback, useContext, useMemo, useSyncExternalStore } from "react";

import { i18n } from "./i18n";
import type { TFunction, Translator } from "./translator";

// Components outside any provider read the window's own texts.
const TranslatorContext = createContext<Translator>(i18n);

export function TranslationProvider({ translator, children }: { translator: Translator; children?: ReactNode }) {
  return <TranslatorContext.Provider value={translator}>{children}</TranslatorContext.Provider>;
}

// The lookup for a component, in the namespaces it names (the default one when it names none).
// The component renders again when the language changes, and `t` is then a new function, so
// effects that use it run again.
export function useTranslation(namespaces?: string | readonly string[]): { t: TFunction; i18n: Translator } {
  const translator = useContext(TranslatorContext);
  const subscribe = useCallback((changed: () => void) => translator.onLanguageChanged(changed), [translator]);
  const language = useSyncExternalStore(subscribe, () => translator.language);
  const searched = namespaces === undefined ? translator.defaultNamespace : namespaces;
  const key = typeof searched === "string" ? searched : searched.join(",");
  const t = useMemo<TFunction>(() => {
    const list = key.split(",");
    return (textKey, values) => translator.t(textKey, values, list);
    // `language` is not read here: it makes the function new for each language.
  }, [translator, key, language]);
  return { t, i18n: translator };
}
