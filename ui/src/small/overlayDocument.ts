// Small windows are transparent native windows: the page must not paint a background of its
// own anywhere between the window and the pill.
export function makeOverlayDocumentTransparent(doc: Document = document): () => void {
  const root = doc.getElementById("root");
  const targets = [doc.documentElement, doc.body, root].filter(
    (element): element is HTMLElement => element !== null,
  );
  const remembered = targets.map((element) => [element, element.getAttribute("style")] as const);

  for (const element of targets) element.style.background = "transparent";
  doc.body.style.margin = "0";
  doc.body.style.overflow = "hidden";

  return () => {
    for (const [element, style] of remembered) {
      if (style === null) element.removeAttribute("style");
      else element.setAttribute("style", style);
    }
  };
}
