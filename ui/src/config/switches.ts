// A build switch is on when its trimmed, lower-cased text is one of these; a boolean counts
// as itself.
const ON_TEXTS = new Set(["1", "true", "yes", "on"]);

export function isSwitchOn(value: unknown): boolean {
  if (typeof value === "boolean") return value;
  if (typeof value !== "string") return false;
  return ON_TEXTS.has(value.trim().toLowerCase());
}
