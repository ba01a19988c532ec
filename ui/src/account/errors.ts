// The typed failures of an account-service answer. Callers read `status` and `body.error`
// for their own messages; the update-required answer drives the version gate.
export class ApiError extends Error {
  status: number;
  statusText: string;
  body: unknown;

  constructor(status: number, statusText: string, body: unknown) {
    super(`API error: ${status} ${statusText}`);
    this.name = "ApiError";
    this.status = status;
    this.statusText = statusText;
    this.body = body;
  }
}

export interface DesktopUpdateRequiredPayload {
  code: "desktop_update_required";
  minimumSupportedVersion: string;
  latestVersion?: string;
  title: string;
  message: string;
  manualDownloadUrl?: string;
}

export class DesktopUpdateRequiredError extends ApiError {
  payload: DesktopUpdateRequiredPayload;

  constructor(status: number, statusText: string, payload: DesktopUpdateRequiredPayload) {
    super(status, statusText, payload);
    this.name = "DesktopUpdateRequiredError";
    this.message = payload.message;
    this.payload = payload;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isUpdateRequiredBody(body: unknown): body is DesktopUpdateRequiredPayload {
  return (
    isRecord(body) &&
    body.code === "desktop_update_required" &&
    typeof body.minimumSupportedVersion === "string" &&
    typeof body.title === "string" &&
    typeof body.message === "string"
  );
}

// The `error` text of a failed answer's body, when it has one.
export function errorCodeOf(error: unknown): string | null {
  if (!(error instanceof ApiError) || !isRecord(error.body)) return null;
  return typeof error.body.error === "string" ? error.body.error : null;
}

export function isStaleContextError(error: unknown): boolean {
  return error instanceof ApiError && error.status === 403 && errorCodeOf(error) === "active_context_forbidden";
}

async function readErrorBody(response: Response): Promise<unknown> {
  const type = response.headers.get("Content-Type") ?? "";
  if (type.includes("application/json")) {
    try {
      return await response.json();
    } catch {
      return null;
    }
  }
  try {
    return await response.text();
  } catch {
    return null;
  }
}

// Turns an answer outside 200-299 into the error the caller sees.
export async function errorFromResponse(response: Response): Promise<ApiError> {
  const body = await readErrorBody(response);
  if (response.status === 426 && isUpdateRequiredBody(body)) {
    return new DesktopUpdateRequiredError(response.status, response.statusText, body);
  }
  return new ApiError(response.status, response.statusText, body);
}
