// The account-service client every store here takes injected; the account module owns it.
export type { AccountClient, UploadOptions } from "../account/client";

// The text a page shows for a failed operation: the service's own `error` text when the
// answer carried one, else the failure's message, else the operation's fixed text.
export function failureText(error: unknown, fallback: string): string {
  if (error !== null && typeof error === "object") {
    const body = (error as { body?: unknown }).body;
    if (body !== null && typeof body === "object") {
      const serviceText = (body as { error?: unknown }).error;
      if (typeof serviceText === "string" && serviceText.trim() !== "") return serviceText;
    }
  }
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}
