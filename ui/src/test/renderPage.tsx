import { act, render } from "@testing-library/react";
import type { ReactElement } from "react";

import { createI18n } from "../i18n/i18n";
import { resources } from "../i18n/resources";
import { TranslationProvider } from "../i18n/useTranslation";

// Renders a page as a window shows it: with the English texts.
export function renderPage(page: ReactElement) {
  return render(<TranslationProvider translator={createI18n("en", resources)}>{page}</TranslationProvider>);
}

// Lets pending promises (listener registrations, command answers) settle.
export async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
}

// For tests that drive a whole screen in jsdom: slow on a busy machine, which says nothing
// about the program.
export const SCREEN_TEST = { timeout: 20_000 };
