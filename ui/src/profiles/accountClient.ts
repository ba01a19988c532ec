// The account-service client as this folder uses it. The real client lives with the account
// module; only its shape is needed here, so every store takes it injected.
export interface UploadOptions {
  headers?: Record<string, string>;
  signal?: AbortSignal;
  timeoutMs?: number;
  retryOnStaleActiveContext?: boolean;
}

export interface AccountClient {
  request<T = unknown>(path: string, init?: RequestInit): Promise<T>;
  upload<T = unknown>(path: string, form: FormData, options?: UploadOptions): Promise<T>;
}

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
