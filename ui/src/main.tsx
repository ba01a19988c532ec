import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { routeForHash } from "./routes";
import { WindowPage } from "./WindowPage";

// The hash is read once: a later change of it does not change the page.
const route = routeForHash(window.location.hash);
const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element");

createRoot(container).render(
  <StrictMode>
    <WindowPage route={route} />
  </StrictMode>,
);
