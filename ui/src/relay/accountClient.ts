// The shape of the account service client this folder needs; the session hands in the real one.
export interface AccountUploadOptions {
  headers?: Record<string, string>;
  signal?: AbortSignal;
  timeoutMs?: number;
  retryOnStaleActiveContext?: boolean;
}

export interface AccountClient {
  request<T = unknown>(path: string, init?: RequestInit): Promise<T>;
  upload<T = unknown>(path: string, form: FormData, options?: AccountUploadOptions): Promise<T>;
}
