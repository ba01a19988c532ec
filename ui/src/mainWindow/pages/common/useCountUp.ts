import { useEffect, useRef, useState } from "react";

import { countUpValue, prefersInstantFigures } from "./countUp";

export interface CountUpOptions {
  durationMs: number;
  // Every value counts up from 0; otherwise from the value shown before (the first one shows at once).
  fromZero?: boolean;
}

// One step per animation frame, the exact value at the end.
export function useCountUp(target: number, { durationMs, fromZero = false }: CountUpOptions): number {
  const [shown, setShown] = useState(() => (fromZero && !prefersInstantFigures() ? 0 : target));
  const shownRef = useRef(shown);
  useEffect(() => {
    const show = (value: number) => {
      shownRef.current = value;
      setShown(value);
    };
    const from = fromZero ? 0 : shownRef.current;
    if (from === target || prefersInstantFigures()) {
      show(target);
      return;
    }
    let frame = 0;
    let start: number | null = null;
    const step = (now: number) => {
      start ??= now;
      const progress = (now - start) / durationMs;
      show(countUpValue(target, progress, from));
      if (progress < 1) frame = requestAnimationFrame(step);
    };
    show(from);
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target, durationMs, fromZero]);
  return shown;
}
