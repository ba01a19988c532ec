// When a hotkey's key went down or came up, on the keyboard's own millisecond clock (the X
// server's: counted from its start, wrapping at 2^32). The global-shortcut events carry it as
// {keyTimeMs}; the keyboard hook's carry nothing. A hold measured from these times is the
// user's, however late a busy page gets the events.
const KEY_CLOCK_SPAN = 2 ** 32;

export function keyTimeOf(payload: unknown): number | undefined {
  const value = typeof payload === "object" && payload !== null ? (payload as { keyTimeMs?: unknown }).keyTimeMs : undefined;
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value < KEY_CLOCK_SPAN ? value : undefined;
}

// Milliseconds from one key time to a later one, across the clock's wrap.
export function keyTimeSpan(from: number, to: number): number {
  return (to - from + KEY_CLOCK_SPAN) % KEY_CLOCK_SPAN;
}
