import { type ReactNode, useEffect } from "react";

import { makeOverlayDocumentTransparent } from "./overlayDocument";
import "./smallWindows.css";

// The page of a small always-on-top window: a transparent document with one pill docked at
// the bottom centre.
export function SmallWindowPage({ children }: { children: ReactNode }) {
  useEffect(() => makeOverlayDocumentTransparent(), []);
  return <div className="sw-page">{children}</div>;
}
