import { act, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { describe, expect, it } from "vitest";

import { Translator } from "./translator";
import { TranslationProvider, useTranslation } from "./useTranslation";

function translator(): Translator {
  const instance = new Translator("en", "en", "common");
  instance.addTable("en", "common", { title: "Title", shared: "Shared" });
  instance.addTable("en", "desktop", { title: "Desktop title" });
  instance.addTable("zh-TW", "common", { title: "標題", shared: "共用" });
  instance.addTable("zh-TW", "desktop", { title: "桌面標題" });
  return instance;
}

function Texts({ onLookup }: { onLookup: (language: string) => void }) {
  const { t, i18n } = useTranslation(["desktop", "common"]);
  // Runs again only when `t` is a new function.
  useEffect(() => {
    onLookup(i18n.language);
  }, [t, i18n, onLookup]);
  return (
    <p>
      {t("title")} / {t("shared")} / {t("common:title")}
    </p>
  );
}

describe("a component's texts", () => {
  it("come from its namespaces and follow a change of language, with a new lookup each time", async () => {
    const texts = translator();
    const lookups: string[] = [];
    const onLookup = (language: string) => lookups.push(language);
    render(
      <TranslationProvider translator={texts}>
        <Texts onLookup={onLookup} />
      </TranslationProvider>,
    );
    expect(screen.getByText("Desktop title / Shared / Title")).toBeTruthy();

    await act(() => texts.changeLanguage("zh-TW"));
    expect(screen.getByText("桌面標題 / 共用 / 標題")).toBeTruthy();
    expect(lookups).toEqual(["en", "zh-TW"]);
  });
});
