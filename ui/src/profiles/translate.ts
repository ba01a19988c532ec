// Texts the stores hand to pages are looked up when they are produced, in the interface
// language of that moment; tests inject their own lookup.
import { i18n } from "../i18n/i18n";

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export const translateWithI18n: Translate = (key, values) => i18n.t(key, values);
