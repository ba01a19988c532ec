import { type RefObject, useEffect, useRef } from "react";

import { appWindow } from "../native/services";
import { needsResize, RESTORED_WINDOW_SIZE, WIZARD_WIDTH, wizardWindowHeight } from "./wizardRules";

// Keeps the main window narrow and as tall as the current step needs while the wizard shows,
// and gives it its usual size back when the wizard goes. Resize failures change nothing.
export function useWizardWindowSize(
  wizard: RefObject<HTMLElement | null>,
  contentArea: RefObject<HTMLElement | null>,
  content: RefObject<HTMLElement | null>,
  step: number,
): void {
  const lastHeight = useRef<number | null>(null);

  useEffect(() => {
    const measure = () => {
      if (!wizard.current || !contentArea.current || !content.current) return;
      const height = wizardWindowHeight({
        wizardHeight: wizard.current.getBoundingClientRect().height,
        contentHeight: contentArea.current.clientHeight,
        contentScrollHeight: content.current.getBoundingClientRect().height,
        screenHeight: window.screen?.availHeight || null,
      });
      if (!needsResize(lastHeight.current, height)) return;
      lastHeight.current = height;
      appWindow.setSize({ width: WIZARD_WIDTH, height }).catch(() => undefined);
    };
    measure();
    if (typeof ResizeObserver === "undefined" || !content.current) return;
    const observer = new ResizeObserver(measure);
    observer.observe(content.current);
    return () => observer.disconnect();
  }, [wizard, contentArea, content, step]);

  useEffect(
    () => () => {
      lastHeight.current = null;
      appWindow.setSize({ ...RESTORED_WINDOW_SIZE }).catch(() => undefined);
    },
    [],
  );
}
