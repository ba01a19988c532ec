import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";

import { afterEach, describe, expect, it } from "vitest";

import { addLanguageTables, applyUiLocalePreference, createI18n, i18n } from "./i18n";
import { resources } from "./resources";
import { resolveUiLanguage, UI_LOCALE_KEY } from "./uiLanguage";

describe("interface language", () => {
  it.each([
    // [stored preference, web view language, interface language]
    ["auto", "zh-HK", "zh-TW"],
    ["auto", "zh-CN", "zh-TW"],
    ["auto", "zh", "zh-TW"],
    ["auto", "zh-TW", "zh-TW"],
    ["auto", "fr-FR", "en"],
    ["auto", "en-GB", "en"],
    ["auto", "", "en"],
    ["en", "zh-TW", "en"],
    ["zh-TW", "en-US", "zh-TW"],
  ] as const)("preference %s with web view %j resolves to %s", (preference, tag, language) => {
    expect(resolveUiLanguage(preference, tag)).toBe(language);
  });
});

type Table = { [key: string]: string | Table };

function flatten(table: Table, prefix = ""): string[] {
  return Object.entries(table).flatMap(([key, value]) =>
    typeof value === "string" ? [`${prefix}${key}`] : flatten(value, `${prefix}${key}.`),
  );
}

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !path.includes("/test/") ? [path] : [];
  });
}

// Every literal key the pages look up: t("ns:key"), i18nKey="ns:key" and tKey("ns:key").
function keysUsedInCode(): Map<string, string> {
  const root = join(__dirname, "..");
  const used = new Map<string, string>();
  const pattern = /\b(?:t|tKey|i18n\.t)\(\s*["'`]([^"'`$]+)["'`]|i18nKey=["']([^"']+)["']/g;
  for (const file of sourceFiles(root)) {
    for (const match of readFileSync(file, "utf8").matchAll(pattern)) {
      const key = match[1] ?? match[2] ?? "";
      used.set(key.includes(":") ? key : `common:${key}`, relative(root, file));
    }
  }
  return used;
}

describe("translation tables", () => {
  const en = resources.en as unknown as Record<string, Table>;
  const zh = resources["zh-TW"] as unknown as Record<string, Table>;

  it("hold the same keys in both languages", () => {
    for (const namespace of Object.keys(en)) {
      expect(flatten(zh[namespace] ?? {}).sort(), namespace).toEqual(flatten(en[namespace] ?? {}).sort());
    }
  });

  it("hold every key the code uses", () => {
    const used = keysUsedInCode();
    expect(used.size).toBeGreaterThan(10);
    for (const [key, file] of used) {
      const [namespace = "", path = ""] = key.split(":");
      for (const [language, table] of [["en", en], ["zh-TW", zh]] as const) {
        const keys = flatten(table[namespace] ?? {});
        const found = keys.includes(path) || keys.includes(`${path}_one`) || keys.includes(`${path}_other`);
        expect(found, `${key} (used in ${file}) is missing in ${language}`).toBe(true);
      }
    }
  });

  it("interpolates without escaping, picks plural forms and falls back to English", () => {
    const zh = createI18n("zh-TW", resources);
    zh.addTable("en", "desktop", { probe: { onlyInEnglish: "Only {{what}}" } });
    expect(zh.t("desktop:probe.onlyInEnglish", { what: "<b>" })).toBe("Only <b>");
    expect(zh.t("desktop:overlay.escapeCancelHint")).toBe("再按一次 ESC 取消錄音");

    const en = createI18n("en", resources);
    en.addTable("en", "desktop", { probe: { count_one: "{{count}} term", count_other: "{{count}} terms" } });
    expect(en.t("desktop:probe.count", { count: 1 })).toBe("1 term");
    expect(en.t("desktop:probe.count", { count: 3 })).toBe("3 terms");
    expect(en.t("copy")).toBe("Copy");
  });
});

describe("the window's texts", () => {
  afterEach(async () => {
    await i18n.changeLanguage("en");
  });

  it("fetch the other language on a switch, and the latest choice wins while texts load", async () => {
    addLanguageTables("en", resources.en);
    const zhLoaded = i18n.hasTable("zh-TW", "desktop");

    const toChinese = applyUiLocalePreference("zh-TW");
    const backToEnglish = applyUiLocalePreference("en");
    await Promise.all([toChinese, backToEnglish]);
    expect(i18n.language).toBe("en");
    expect(window.localStorage.getItem(UI_LOCALE_KEY)).toBe("en");

    await applyUiLocalePreference("zh-TW");
    expect(zhLoaded).toBe(false);
    expect(i18n.t("desktop:overlay.escapeCancelHint")).toBe("再按一次 ESC 取消錄音");
  });

  it("declares the language shown on the page, from the start and after a switch", async () => {
    document.documentElement.lang = "zh-TW";
    createI18n("en", { en: resources.en });
    expect(document.documentElement.lang).toBe("en");

    addLanguageTables("en", resources.en);
    await applyUiLocalePreference("zh-TW");
    expect(document.documentElement.lang).toBe("zh-TW");
    await applyUiLocalePreference("en");
    expect(document.documentElement.lang).toBe("en");
  });
});
