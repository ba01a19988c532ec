// The text of a failure as the screens show it: native failures arrive as strings.
export function failureText(reason: unknown): string | null {
  if (typeof reason === "string" && reason !== "") return reason;
  if (reason instanceof Error && reason.message !== "") return reason.message;
  return null;
}
