import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";

import { crashReportRootOptions, initCrashReports } from "./crash/crashReports";
import { i18n } from "./i18n/i18n";
import { routeForHash } from "./routes";
import { WindowPage } from "./WindowPage";

// The hash is read once: a later change of it does not change the page.
const route = routeForHash(window.location.hash);
const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element");

initCrashReports();
createRoot(container, crashReportRootOptions()).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <WindowPage route={route} />
    </I18nextProvider>
  </StrictMode>,
);
