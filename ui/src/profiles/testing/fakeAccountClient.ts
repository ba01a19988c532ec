// An account client for unit tests: answers are scripted per method and path, and every
// call is recorded with its parsed JSON body or its form.
import type { AccountClient, UploadOptions } from "../accountClient";

export interface RecordedRequest {
  method: string;
  path: string;
  body?: unknown;
  form?: FormData;
  options?: UploadOptions;
}

type Answer = (request: RecordedRequest) => unknown;

export interface FakeAccountClient {
  client: AccountClient;
  calls: RecordedRequest[];
  // A function answers with its result (throwing rejects); anything else is the answer.
  respond(method: string, path: string, answer: unknown): void;
}

// An error shaped like the account client's ApiError.
export function apiError(status: number, body: unknown = null): Error {
  return Object.assign(new Error(`API error: ${status} Error`), { name: "ApiError", status, statusText: "Error", body });
}

export function createFakeAccountClient(): FakeAccountClient {
  const answers = new Map<string, Answer>();
  const calls: RecordedRequest[] = [];

  async function answer(request: RecordedRequest): Promise<unknown> {
    calls.push(request);
    const key = `${request.method} ${request.path}`;
    const scripted = answers.get(key);
    if (!scripted) throw new Error(`no answer scripted for ${key}`);
    return scripted(request);
  }

  const client: AccountClient = {
    request<T>(path: string, init: RequestInit = {}) {
      const body = typeof init.body === "string" ? JSON.parse(init.body) : undefined;
      return answer({ method: init.method ?? "GET", path, body }) as Promise<T>;
    },
    upload<T>(path: string, form: FormData, options?: UploadOptions) {
      return answer({ method: "POST", path, form, options }) as Promise<T>;
    },
  };

  return {
    client,
    calls,
    respond(method, path, scripted) {
      answers.set(`${method} ${path}`, typeof scripted === "function" ? (scripted as Answer) : () => scripted);
    },
  };
}
