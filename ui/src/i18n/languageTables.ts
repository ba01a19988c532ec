import type { UiLanguage } from "./uiLanguage";

export const NAMESPACES = ["common", "desktop", "web", "api"] as const;
export type Namespace = (typeof NAMESPACES)[number];

export type LanguageTables = (typeof import("./tables/en"))["tables"];

// Each language's texts are a chunk of their own: a window parses only the language it shows,
// and the other arrives when the user switches to it.
export function loadLanguageTables(language: UiLanguage): Promise<LanguageTables> {
  const table = language === "zh-TW" ? import("./tables/zh-TW") : import("./tables/en");
  return table.then((module) => module.tables);
}
