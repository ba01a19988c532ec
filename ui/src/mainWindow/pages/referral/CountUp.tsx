import { useEffect, useState } from "react";

import { COUNT_UP_MS, countUpValue, prefersInstantFigures } from "./countUp";

// Shows `value` counting up from 0, one step per animation frame, the exact value at the end;
// a changed value counts up again.
export function useCountUp(value: number): number {
  const [shown, setShown] = useState(() => (prefersInstantFigures() ? value : 0));

  useEffect(() => {
    if (prefersInstantFigures()) {
      setShown(value);
      return;
    }
    let frame = 0;
    let start: number | null = null;
    const step = (now: number) => {
      start ??= now;
      const progress = (now - start) / COUNT_UP_MS;
      if (progress >= 1) {
        setShown(value);
        return;
      }
      setShown(countUpValue(value, progress));
      frame = requestAnimationFrame(step);
    };
    setShown(0);
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [value]);

  return shown;
}
