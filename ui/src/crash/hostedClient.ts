// The hosted crash-report service's browser client, configured as the UI needs it.
import * as Hosted from "@sentry/react";

import type { CrashClientFactory } from "./client";

export const createHostedCrashClient: CrashClientFactory = (options) => {
  const integrations = [];
  if (options.tracesSampleRate > 0) integrations.push(Hosted.browserTracingIntegration());
  if (options.sessionReplaySampleRate > 0 || options.errorReplaySampleRate > 0) {
    // Replays never carry what the user typed or dictated.
    integrations.push(Hosted.replayIntegration({ maskAllText: true, maskAllInputs: true, blockAllMedia: true }));
  }
  Hosted.init({
    dsn: options.address,
    environment: options.environment,
    release: options.release,
    tracesSampleRate: options.tracesSampleRate,
    replaysSessionSampleRate: options.sessionReplaySampleRate,
    replaysOnErrorSampleRate: options.errorReplaySampleRate,
    sendDefaultPii: false,
    integrations,
  });
  return {
    addBreadcrumb: (breadcrumb) => Hosted.addBreadcrumb(breadcrumb),
    setUser: (user) => Hosted.setUser(user),
    captureMessage: (message, context) => {
      Hosted.captureMessage(message, { level: context.level, tags: context.tags, contexts: context.contexts });
    },
    captureRenderError: (error, componentStack) => {
      Hosted.captureException(error, { contexts: { react: { componentStack: componentStack ?? "" } } });
    },
    flush: (timeoutMs) => Hosted.flush(timeoutMs),
  };
};
