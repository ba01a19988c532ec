import { describe, expect, it, vi } from "vitest";

import { type TranslationValues, Translator } from "./translator";

function fixture(language = "en"): Translator {
  const translator = new Translator(language, "en", "common");
  translator.addTable("en", "common", {
    save: "Save",
    greeting: "Hello {{name}}",
    files_one: "{{count}} file",
    files_other: "{{count}} files",
    nested: { deep: { text: "Deep" } },
  });
  translator.addTable("en", "desktop", { save: "Save recording", onlyDesktop: "Desktop only", onlyEnglish: "English" });
  translator.addTable("zh-TW", "common", { save: "儲存", files_other: "{{count}} 個檔案" });
  translator.addTable("zh-TW", "desktop", { save: "儲存錄音", onlyDesktop: "只有桌面" });
  return translator;
}

describe("text lookup", () => {
  it.each<[string, string, TranslationValues | undefined, readonly string[] | undefined, string]>([
    // [language, key, values, namespaces of the component, text]
    ["en", "save", undefined, undefined, "Save"],
    ["en", "desktop:save", undefined, undefined, "Save recording"],
    ["en", "save", undefined, ["desktop", "common"], "Save recording"],
    ["en", "greeting", undefined, ["desktop", "common"], "Hello {{name}}"],
    ["en", "nested.deep.text", undefined, undefined, "Deep"],
    ["en", "greeting", { name: "<b>Ada</b>" }, undefined, "Hello <b>Ada</b>"],
    ["en", "files", { count: 1 }, undefined, "1 file"],
    ["en", "files", { count: 0 }, undefined, "0 files"],
    ["en", "files", { count: 2 }, undefined, "2 files"],
    ["zh-TW", "files", { count: 1 }, undefined, "1 個檔案"],
    ["zh-TW", "desktop:save", undefined, undefined, "儲存錄音"],
    // Missing in the shown language: English.
    ["zh-TW", "greeting", { name: "Ada" }, undefined, "Hello Ada"],
    ["zh-TW", "desktop:onlyEnglish", undefined, undefined, "English"],
    // Missing everywhere: the default when there is one, else the key.
    ["en", "desktop:missing.key", undefined, undefined, "missing.key"],
    ["en", "desktop:missing", { defaultValue: "Fallback {{n}}", n: 3 }, undefined, "Fallback 3"],
    // A path that ends at a table is not a text.
    ["en", "nested.deep", undefined, undefined, "nested.deep"],
  ])("%s %s %j in %j: %s", (language, key, values, namespaces, text) => {
    expect(fixture(language).t(key, values, namespaces)).toBe(text);
  });

  it("adds texts over the ones it holds, without changing the tables it was given", () => {
    const translator = new Translator("en", "en", "common");
    const first = { menu: { open: "Open", close: "Close" } };
    translator.addTable("en", "common", first);
    translator.addTable("en", "common", { menu: { close: "Close window" }, extra: "Extra" });
    expect([translator.t("menu.open"), translator.t("menu.close"), translator.t("extra")]).toEqual(["Open", "Close window", "Extra"]);
    expect(first).toEqual({ menu: { open: "Open", close: "Close" } });
    expect([translator.hasTable("en", "common"), translator.hasTable("en", "desktop"), translator.hasTable("zh-TW", "common")]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it("tells its listeners of each change of language until they stop listening", async () => {
    const translator = fixture("en");
    const heard = vi.fn();
    const stop = translator.onLanguageChanged(heard);
    await translator.changeLanguage("zh-TW");
    await translator.changeLanguage("zh-TW");
    expect(translator.t("save")).toBe("儲存");
    stop();
    await translator.changeLanguage("en");
    expect(heard.mock.calls).toEqual([["zh-TW"]]);
    expect(translator.language).toBe("en");
  });
});
