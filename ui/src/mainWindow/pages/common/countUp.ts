// Figures that count up to their value with an ease-out curve, shown at once when the view asks
// for reduced motion (or cannot say).
export const easeOutCubic = (progress: number) => 1 - (1 - progress) ** 3;

// The value shown at progress p (0 to 1) of a count from `from`; it never passes `to`.
export function countUpValue(to: number, progress: number, from = 0): number {
  const p = Math.min(1, Math.max(0, progress));
  return Math.round(from + (to - from) * easeOutCubic(p));
}

export function prefersInstantFigures(view: Window = window): boolean {
  if (typeof view.matchMedia !== "function" || typeof view.requestAnimationFrame !== "function") return true;
  return view.matchMedia("(prefers-reduced-motion: reduce)").matches;
}
