import { useEffect } from "react";

import type { SmallWindowLabel } from "../routes";
import { makeOverlayDocumentTransparent } from "./overlayDocument";

export function SmallWindowPlaceholder({ label }: { label: SmallWindowLabel }) {
  useEffect(() => makeOverlayDocumentTransparent(), []);
  return <div data-window={label} />;
}
