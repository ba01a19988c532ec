import { useEffect, useState } from "react";

// Reveals a text one character at a time, from empty, after an optional delay; shows it whole
// at once when motion is reduced.
export function useTypedText(text: string, { intervalMs, delayMs = 0, reducedMotion }: {
  intervalMs: number;
  delayMs?: number;
  reducedMotion: boolean;
}): string {
  const characters = Array.from(text);
  const [count, setCount] = useState(reducedMotion ? characters.length : 0);
  useEffect(() => {
    const total = Array.from(text).length;
    if (reducedMotion) {
      setCount(total);
      return;
    }
    setCount(0);
    let interval: ReturnType<typeof setInterval> | null = null;
    const delay = setTimeout(() => {
      interval = setInterval(() => {
        setCount((shown) => {
          if (shown + 1 >= total && interval !== null) clearInterval(interval);
          return Math.min(total, shown + 1);
        });
      }, intervalMs);
    }, delayMs);
    return () => {
      clearTimeout(delay);
      if (interval !== null) clearInterval(interval);
    };
  }, [text, intervalMs, delayMs, reducedMotion]);
  return characters.slice(0, count).join("");
}

// Read once when the wizard appears.
export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}
