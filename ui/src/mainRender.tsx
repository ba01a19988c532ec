import { type ComponentType, StrictMode, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";

import { crashReportRootOptions, initCrashReports } from "./crash/crashReports";
import { addLanguageTables, i18n } from "./i18n/i18n";
import type { LanguageTables } from "./i18n/languageTables";
import type { UiLanguage } from "./i18n/uiLanguage";
import { TranslationProvider } from "./i18n/useTranslation";

// Marks on the page's timeline the moment its first render replaced the document's own first
// frame, for start-up measurements.
function MountedMark() {
  useLayoutEffect(() => {
    performance.mark("interface mounted");
  }, []);
  return null;
}

export function renderWindowPage({ view: View, language, tables }: { view: ComponentType; language: UiLanguage; tables: LanguageTables }) {
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element");
  addLanguageTables(language, tables);
  initCrashReports();
  createRoot(container, crashReportRootOptions()).render(
    <StrictMode>
      <TranslationProvider translator={i18n}>
        <View />
        <MountedMark />
      </TranslationProvider>
    </StrictMode>,
  );
}
