import { loadLanguageTables } from "./i18n/languageTables";
import { readUiLocalePreference, resolveUiLanguage } from "./i18n/uiLanguage";
import { routeForHash } from "./routes";
import { loadWindowView } from "./windowViews";

// The hash is read once: a later change of it does not change the page.
const route = routeForHash(window.location.hash);
const language = resolveUiLanguage(readUiLocalePreference());

// Each part's arrival is marked on the page's timeline, for start-up measurements.
function marked<T>(name: string, loading: Promise<T>): Promise<T> {
  return loading.then((value) => {
    performance.mark(name);
    return value;
  });
}

// The page's rendering code, its view and its texts are fetched and parsed side by side rather
// than one after the other: this small module is all the page waits for before they start.
// Not awaited at the top level, which would hold the page's load event back until they came.
void Promise.all([
  marked("rendering code loaded", import("./mainRender")),
  marked("view loaded", loadWindowView(route)),
  marked("texts loaded", loadLanguageTables(language)),
]).then(([{ renderWindowPage }, view, tables]) => renderWindowPage({ view, language, tables }));
