import { loadLanguageTables } from "./i18n/languageTables";
import { readUiLocalePreference, resolveUiLanguage } from "./i18n/uiLanguage";
import { routeForHash } from "./routes";
import { loadWindowView } from "./windowViews";

// The hash is read once: a later change of it does not change the page.
const route = routeForHash(window.location.hash);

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
const renderingCode = marked("rendering code loaded", import("./mainRender"));
const view = marked("view loaded", loadWindowView(route));
// The page's first read of its stored data waits for the browser to open that storage: it is
// made once the two large fetches are on their way.
const language = resolveUiLanguage(readUiLocalePreference());
void Promise.all([renderingCode, view, marked("texts loaded", loadLanguageTables(language))]).then(
  ([{ renderWindowPage }, loadedView, tables]) => renderWindowPage({ view: loadedView, language, tables }),
);
