// The hosted client weighs about as much as the rest of the UI together, and most builds never
// start it: it is fetched only when crash reports start, and what is reported meanwhile waits
// for it, in order. Should the fetch fail, the reports are dropped and flushes answer false.
import type { CrashClientFactory, CrashReportClient } from "./client";

export function deferredCrashClient(load: () => Promise<CrashClientFactory>): CrashClientFactory {
  return (options) => {
    const ready: Promise<CrashReportClient | null> = load().then(
      (factory) => factory(options),
      () => null,
    );
    const later = (use: (client: CrashReportClient) => void) => {
      void ready.then((client) => client && use(client));
    };
    return {
      addBreadcrumb: (breadcrumb) => later((client) => client.addBreadcrumb(breadcrumb)),
      setUser: (user) => later((client) => client.setUser(user)),
      captureMessage: (message, context) => later((client) => client.captureMessage(message, context)),
      captureRenderError: (error, componentStack) => later((client) => client.captureRenderError(error, componentStack)),
      // The time allowed covers the fetch too.
      flush: (timeoutMs) => {
        const started = Date.now();
        let timer: ReturnType<typeof setTimeout> | undefined;
        const timedOut = new Promise<false>((resolve) => {
          timer = setTimeout(() => resolve(false), timeoutMs);
        });
        const flushed = ready.then((client) =>
          client ? client.flush(Math.max(0, timeoutMs - (Date.now() - started))) : false,
        );
        return Promise.race([flushed, timedOut]).finally(() => clearTimeout(timer));
      },
    };
  };
}
