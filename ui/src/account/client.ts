// The one way to the account service: every request is built from the configured origin, the
// standard headers in a fixed order, and turned into a typed error when it fails. A stale
// organisation context is forgotten and, where that is safe, the request is sent once more.
// No request waits for ever: one the service accepted but never answers would hold the session
// check, a dictation and one of the few connections the page has to the service.
import { type ActiveContextStore, activeContext } from "./activeContext";
import { ApiError, errorFromResponse, isStaleContextError } from "./errors";
import { REQUEST_TIMEOUT_MS, underTimeLimit } from "./timeLimit";

export { ApiError, DesktopUpdateRequiredError } from "./errors";
export type { DesktopUpdateRequiredPayload } from "./errors";

export interface TokenSource {
  read(): Promise<string | null>;
  replace(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface AccountClientConfig {
  baseUrl: string;
  tokenSource?: TokenSource | null;
  defaultHeaders?: () => Promise<Record<string, string>>;
  onResponseError?: (error: ApiError, token: string | null) => void;
  sendContext?: boolean;
  context?: ActiveContextStore;
  fetch?: typeof fetch;
  // The time limit of a request (and of an upload that sets none), REQUEST_TIMEOUT_MS unless given.
  timeoutMs?: number;
}

export interface UploadOptions {
  headers?: Record<string, string>;
  signal?: AbortSignal;
  // Above 0: this upload's own time limit instead of the client's.
  timeoutMs?: number;
  retryOnStaleActiveContext?: boolean;
}

export interface AccountClient {
  request<T = unknown>(path: string, init?: RequestInit): Promise<T>;
  upload<T = unknown>(path: string, form: FormData, options?: UploadOptions): Promise<T>;
}

type HeaderList = Record<string, string>;

// Later entries win over earlier ones of the same name, whatever their letter case.
export function mergeHeaders(...lists: (HeadersInit | undefined)[]): HeaderList {
  const merged: HeaderList = {};
  for (const list of lists) {
    if (!list) continue;
    const entries = list instanceof Headers || Array.isArray(list) ? [...new Headers(list).entries()] : Object.entries(list);
    for (const [name, value] of entries) {
      for (const existing of Object.keys(merged)) {
        if (existing.toLowerCase() === name.toLowerCase()) delete merged[existing];
      }
      merged[name] = value;
    }
  }
  return merged;
}

// The token is a secret: a path that would lead the request off the configured origin (an
// "@host" or a full address) is refused before anything is sent.
function serviceUrl(baseUrl: string, path: string): string {
  const url = `${baseUrl}${path}`;
  let target: URL;
  try {
    target = new URL(url);
  } catch {
    throw new Error(`Invalid account-service address: ${url}`);
  }
  if (target.origin !== new URL(baseUrl).origin) {
    throw new Error(`Refused a request outside the account service: ${url}`);
  }
  return url;
}

// The token must not follow an answer to wherever it points: the origin check above sees only
// the first address. So no redirect is followed, and one is a failure of the request. The page
// engine hides a redirect it did not follow as an "opaqueredirect" answer; other fetches hand
// the 3xx answer itself over.
const REDIRECT_STATUSES = new Set([301, 302, 303, 307, 308]);

function isRedirect(response: Response): boolean {
  return response.type === "opaqueredirect" || REDIRECT_STATUSES.has(response.status);
}

export const redirectRefusedMessage = (path: string) =>
  `The account service answered ${path} with a redirect, which is not followed`;

async function parseAnswer<T>(response: Response): Promise<T> {
  if (response.status === 204) return undefined as T;
  return (await response.json()) as T;
}

export function createAccountClient(config: AccountClientConfig): AccountClient {
  const baseUrl = config.baseUrl.replace(/\/+$/, "");
  const context = config.context ?? activeContext;
  const sendContext = config.sendContext ?? true;
  const doFetch = config.fetch ?? ((input, init) => fetch(input, init));
  const requestTimeoutMs = config.timeoutMs ?? REQUEST_TIMEOUT_MS;

  async function readToken(): Promise<string | null> {
    const token = config.tokenSource ? await config.tokenSource.read() : null;
    return token ? token : null;
  }

  // Built again for each attempt, so a dropped context key is gone from the retry.
  async function headersFor(token: string | null, own: HeadersInit | undefined, json: boolean) {
    const sentKey = sendContext && context.hasStoredKey() ? context.effectiveKey() : null;
    const headers = mergeHeaders(
      json ? { "Content-Type": "application/json" } : undefined,
      sentKey !== null ? { "X-Active-Context": sentKey } : undefined,
      config.defaultHeaders ? await config.defaultHeaders() : undefined,
      token ? { Authorization: `Bearer ${token}` } : undefined,
      own,
    );
    return { headers, sentKey };
  }

  // What every failed answer goes through before it is thrown: the stale key it sent is
  // forgotten, then the error hook sees it.
  function settleFailure(error: ApiError, sentKey: string | null, token: string | null) {
    if (isStaleContextError(error) && sentKey !== null && context.hasStoredKey() && context.effectiveKey() === sentKey) {
      context.clear({ notify: true });
    }
    config.onResponseError?.(error, token);
  }

  async function send<T>(
    path: string,
    init: RequestInit,
    json: boolean,
    mayRetry: boolean,
  ): Promise<T> {
    const url = serviceUrl(baseUrl, path);
    const token = await readToken();
    const attempt = async () => {
      const { headers, sentKey } = await headersFor(token, init.headers, json);
      const response = await doFetch(url, { ...init, headers, redirect: "manual" });
      if (isRedirect(response)) throw new Error(redirectRefusedMessage(path));
      return { response, sentKey };
    };

    const first = await attempt();
    if (first.response.ok) return parseAnswer<T>(first.response);
    const error = await errorFromResponse(first.response);
    settleFailure(error, first.sentKey, token);
    if (!(mayRetry && first.sentKey !== null && isStaleContextError(error))) throw error;

    const second = await attempt();
    if (second.response.ok) return parseAnswer<T>(second.response);
    settleFailure(await errorFromResponse(second.response), second.sentKey, token);
    throw error;
  }

  return {
    request<T>(path: string, init: RequestInit = {}) {
      const method = (init.method ?? "GET").toUpperCase();
      return underTimeLimit(requestTimeoutMs, init.signal, (signal) =>
        send<T>(path, { ...init, method, signal }, true, method === "GET" || method === "HEAD"),
      );
    },

    upload<T>(path: string, form: FormData, options: UploadOptions = {}) {
      const timeoutMs = options.timeoutMs !== undefined && options.timeoutMs > 0 ? options.timeoutMs : requestTimeoutMs;
      const mayRetry = options.retryOnStaleActiveContext === true;
      return underTimeLimit(timeoutMs, options.signal, (signal) =>
        send<T>(path, { method: "POST", body: form, headers: options.headers, signal }, false, mayRetry),
      );
    },
  };
}
