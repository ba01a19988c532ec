// The referral figures count up from 0 with an ease-out curve; this is the value shown at
// progress p (0 to 1). It never passes the final value.
export const COUNT_UP_MS = 1_100;

export function countUpValue(value: number, progress: number): number {
  const p = Math.min(1, Math.max(0, progress));
  return Math.round(value * (1 - (1 - p) ** 3));
}

// When the view asks for reduced motion, or cannot say, figures show at once.
export function prefersInstantFigures(view: Window = window): boolean {
  if (typeof view.matchMedia !== "function") return true;
  return view.matchMedia("(prefers-reduced-motion: reduce)").matches;
}
