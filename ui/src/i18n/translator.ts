// The interface texts of one window: tables per language and namespace, looked up by
// "namespace:path.to.key", with "{{name}}" values put in, "_one"/"_other" plural forms picked by
// the count, and English wherever the shown language lacks a text.
export type TextTable = { [key: string]: string | TextTable };
export type TranslationValues = { count?: number; defaultValue?: string } & Record<string, unknown>;
export type TFunction = (key: string, values?: TranslationValues) => string;

const NAMESPACE_SEPARATOR = ":";
const KEY_SEPARATOR = ".";
const PLACEHOLDER = /\{\{\s*([^{}\s]+)\s*\}\}/g;

function isTable(value: unknown): value is TextTable {
  return typeof value === "object" && value !== null;
}

// `base` with `added` laid over it, table into table, a text of `added` replacing the same
// key's. Neither is changed: the tables a window starts with are the text modules' own objects.
function merged(base: TextTable, added: TextTable): TextTable {
  const result: TextTable = { ...base };
  for (const [key, value] of Object.entries(added)) {
    const current = result[key];
    result[key] = isTable(value) && isTable(current) ? merged(current, value) : value;
  }
  return result;
}

function textAt(table: TextTable | undefined, path: string): string | undefined {
  let node: string | TextTable | undefined = table;
  for (const part of path.split(KEY_SEPARATOR)) {
    if (!isTable(node)) return undefined;
    node = node[part];
  }
  return typeof node === "string" ? node : undefined;
}

// Each value is put in as it is: React renders the text as text, so nothing is escaped here
// (and no translated text may ever be put into the page as HTML). A placeholder without a value
// stays as it is.
function interpolate(text: string, values: TranslationValues | undefined): string {
  if (!values) return text;
  return text.replace(PLACEHOLDER, (placeholder, name: string) => {
    const value = values[name];
    return value === undefined || value === null ? placeholder : String(value);
  });
}

export class Translator {
  language: string;
  private readonly tables = new Map<string, Map<string, TextTable>>();
  private readonly listeners = new Set<(language: string) => void>();
  private readonly pluralRules = new Map<string, Intl.PluralRules>();

  constructor(
    language: string,
    private readonly fallbackLanguage: string,
    readonly defaultNamespace: string,
  ) {
    this.language = language;
  }

  // Adds texts to a language's namespace; keys it already has take the new texts.
  addTable(language: string, namespace: string, table: TextTable): void {
    let namespaces = this.tables.get(language);
    if (!namespaces) {
      namespaces = new Map();
      this.tables.set(language, namespaces);
    }
    const current = namespaces.get(namespace);
    namespaces.set(namespace, current ? merged(current, table) : table);
  }

  hasTable(language: string, namespace: string): boolean {
    return this.tables.get(language)?.has(namespace) ?? false;
  }

  async changeLanguage(language: string): Promise<void> {
    if (language === this.language) return;
    this.language = language;
    for (const listener of Array.from(this.listeners)) listener(language);
  }

  // Called with the new language after each change; answers the function that stops it.
  onLanguageChanged(listener: (language: string) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // A key without a namespace is looked up in `namespaces`, in order. A key found nowhere
  // answers `defaultValue`, else the key itself.
  t(key: string, values?: TranslationValues, namespaces: readonly string[] = [this.defaultNamespace]): string {
    const separator = key.indexOf(NAMESPACE_SEPARATOR);
    const searched = separator > 0 ? [key.slice(0, separator)] : namespaces;
    const path = separator > 0 ? key.slice(separator + 1) : key;
    const languages = this.language === this.fallbackLanguage ? [this.language] : [this.language, this.fallbackLanguage];
    for (const language of languages) {
      const candidates = this.candidatePaths(language, path, values?.count);
      for (const namespace of searched) {
        const table = this.tables.get(language)?.get(namespace);
        for (const candidate of candidates) {
          const text = textAt(table, candidate);
          if (text !== undefined) return interpolate(text, values);
        }
      }
    }
    return values?.defaultValue !== undefined ? interpolate(values.defaultValue, values) : path;
  }

  // With a count, the language's plural form of the key comes before the key itself.
  private candidatePaths(language: string, path: string, count: number | undefined): string[] {
    if (typeof count !== "number") return [path];
    return [`${path}_${this.pluralRule(language).select(count)}`, path];
  }

  private pluralRule(language: string): Intl.PluralRules {
    let rule = this.pluralRules.get(language);
    if (!rule) {
      rule = new Intl.PluralRules(language);
      this.pluralRules.set(language, rule);
    }
    return rule;
  }
}
