import { useEffect, useRef } from "react";

export const METER_BARS = 15;
const MIN_HEIGHT = 4;
const MAX_HEIGHT = 28;
const MIDDLE = (METER_BARS - 1) / 2;

// Before the first frame: a resting shape, tallest in the middle.
export function restingBarHeight(index: number): number {
  return Math.max(6, MIN_HEIGHT + (MIDDLE - Math.abs(index - MIDDLE)) * 1.2);
}

export function smoothLevel(smoothed: number, level: number): number {
  return smoothed * 0.6 + level * 0.4;
}

// Heights of all bars at time t (seconds) for a smoothed level: a travelling wave that
// never stops (silence keeps a small ripple) and never leaves 4..28 px.
export function meterBarHeights(t: number, smoothed: number): number[] {
  const amplitude = Math.max(0.15, Math.pow(Math.max(0, smoothed), 0.7));
  return Array.from({ length: METER_BARS }, (_, index) => {
    const wave = Math.sin(t * 8 + index * 0.4) * 0.5 + 0.5;
    const envelope = 1 - (Math.abs(index - MIDDLE) / MIDDLE) * 0.4;
    return MIN_HEIGHT + amplitude * wave * envelope * (MAX_HEIGHT - MIN_HEIGHT);
  });
}

// Redraws on every display frame by writing the bars' heights directly; the level itself
// arrives about ten times a second and is smoothed per frame.
export function LevelMeter({ level }: { level: number }) {
  const bars = useRef<(HTMLSpanElement | null)[]>([]);
  const target = useRef(level);
  useEffect(() => {
    target.current = level;
  }, [level]);

  useEffect(() => {
    let smoothed = 0;
    let frame = 0;
    const draw = (time: number) => {
      smoothed = smoothLevel(smoothed, target.current);
      meterBarHeights(time / 1000, smoothed).forEach((height, index) => {
        const bar = bars.current[index];
        if (bar) bar.style.height = `${height}px`;
      });
      frame = window.requestAnimationFrame(draw);
    };
    frame = window.requestAnimationFrame(draw);
    return () => window.cancelAnimationFrame(frame);
  }, []);

  return (
    <span className="sw-meter" aria-hidden="true" data-level={level}>
      {Array.from({ length: METER_BARS }, (_, index) => (
        <span
          key={index}
          className="sw-meter-bar"
          ref={(element) => {
            bars.current[index] = element;
          }}
          style={{ height: `${restingBarHeight(index)}px` }}
        />
      ))}
    </span>
  );
}
