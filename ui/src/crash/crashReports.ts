// Crash reports of this window. Nothing is recorded or sent until initCrashReports started
// the client, and it starts only when the build enables it.
import type { ErrorInfo } from "react";
import type { RootOptions } from "react-dom/client";

import { buildConfig, type CrashReportSettings } from "../config/buildConfig";
import type { CrashBreadcrumb, CrashClientFactory, CrashEventContext, CrashReportClient, CrashUser } from "./client";
import { deferredCrashClient } from "./deferredClient";

const FLUSH_TIMEOUT_MS = 500;

const hostedClient = deferredCrashClient(() => import("./hostedClient").then((module) => module.createHostedCrashClient));

let client: CrashReportClient | null = null;

export function initCrashReports(
  settings: CrashReportSettings = buildConfig.crashReports,
  createClient: CrashClientFactory = hostedClient,
): boolean {
  if (client) return true;
  if (!settings.enabled) return false;
  // The rates were checked when the build configuration loaded.
  client = createClient({
    address: settings.address,
    environment: settings.environment,
    release: settings.release,
    tracesSampleRate: settings.tracesSampleRate,
    sessionReplaySampleRate: settings.sessionReplaySampleRate,
    errorReplaySampleRate: settings.errorReplaySampleRate,
  });
  return true;
}

export function crashReportsStarted(): boolean {
  return client !== null;
}

// The root's hooks for uncaught, caught and recoverable rendering errors.
export function crashReportRootOptions(): RootOptions {
  if (!client) return {};
  const report = (error: unknown, info: { componentStack?: string } | ErrorInfo) =>
    client?.captureRenderError(error, info.componentStack ?? undefined);
  return { onUncaughtError: report, onCaughtError: report, onRecoverableError: report };
}

export function addCrashBreadcrumb(breadcrumb: CrashBreadcrumb): void {
  client?.addBreadcrumb(breadcrumb);
}

export function setCrashReportUser(user: { id: number | string; email?: string | null } | null): void {
  if (!client) return;
  if (!user) {
    client.setUser(null);
    return;
  }
  const identity: CrashUser = { id: String(user.id) };
  if (user.email) identity.email = user.email;
  client.setUser(identity);
}

// Sends one message and waits (at most 500 ms) for its delivery; false when not sent.
export async function sendCrashMessage(message: string, context: CrashEventContext): Promise<boolean> {
  if (!client) return false;
  client.captureMessage(message, context);
  return client.flush(FLUSH_TIMEOUT_MS);
}
