// The few operations the UI needs from a crash-report service. The hosted service's browser
// client sits behind this, so nothing else in the UI imports it.
export type CrashLevel = "fatal" | "error" | "warning" | "info" | "debug";

export interface CrashBreadcrumb {
  category: string;
  level: CrashLevel;
  message: string;
  data?: Record<string, unknown>;
}

export interface CrashUser {
  id: string;
  email?: string;
}

export interface CrashEventContext {
  level: CrashLevel;
  tags?: Record<string, string>;
  contexts?: Record<string, Record<string, unknown>>;
}

export interface CrashClientOptions {
  address: string;
  environment: string;
  release: string;
  tracesSampleRate: number;
  sessionReplaySampleRate: number;
  errorReplaySampleRate: number;
}

export interface CrashReportClient {
  addBreadcrumb(breadcrumb: CrashBreadcrumb): void;
  setUser(user: CrashUser | null): void;
  captureMessage(message: string, context: CrashEventContext): void;
  captureRenderError(error: unknown, componentStack: string | undefined): void;
  // Resolves when queued reports were delivered or the time ran out.
  flush(timeoutMs: number): Promise<boolean>;
}

export type CrashClientFactory = (options: CrashClientOptions) => CrashReportClient;
