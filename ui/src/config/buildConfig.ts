// The values fixed when the UI is built, validated when the module loads: a build with a
// wrong account-service address or crash-report rate must not start at all.
import { type BuildEnv, buildEnv, isProductionBuild } from "./buildEnv";
import { isLocalHost } from "./localHost";
import { isSwitchOn } from "./switches";

export const DEFAULT_RELAY_URL = "ws://127.0.0.1:13399";
const DEVELOPMENT_API_BASE_URL = "http://127.0.0.1:13388";

export interface CrashReportSettings {
  address: string;
  enabled: boolean;
  environment: string;
  release: string;
  tracesSampleRate: number;
  sessionReplaySampleRate: number;
  errorReplaySampleRate: number;
}

export interface BuildConfig {
  production: boolean;
  version: string;
  apiBaseUrl: string;
  voiceRelayUrl: string;
  allowLocalApi: boolean;
  crashReports: CrashReportSettings;
}

function text(value: string | undefined): string {
  return (value ?? "").trim();
}

function parseAbsoluteUrl(value: string): URL | null {
  try {
    return new URL(value);
  } catch {
    return null;
  }
}

export function resolveApiBaseUrl(env: BuildEnv): string {
  const production = isProductionBuild(env);
  let value = text(env.vars.API_BASE_URL);
  if (!value) {
    if (production) throw new Error("API_BASE_URL is required in production builds");
    value = DEVELOPMENT_API_BASE_URL;
  }
  const url = parseAbsoluteUrl(value);
  if (!url) throw new Error(`API_BASE_URL is not a valid absolute URL: ${value}`);
  const allowLocal = isSwitchOn(env.vars.ZARN_DESKTOP_ALLOW_LOCAL_API_IN_BUILD);
  if (production && !allowLocal && isLocalHost(url.hostname)) {
    throw new Error(`API_BASE_URL points to a local address in a production build: ${value}`);
  }
  // The bearer token travels with these requests: never in the clear to a shipped service.
  if (production && !allowLocal && url.protocol !== "https:") {
    throw new Error(`API_BASE_URL must use https in a production build: ${value}`);
  }
  return value.replace(/\/+$/, "");
}

export function resolveSampleRate(name: string, value: string | undefined): number {
  const raw = text(value);
  if (!raw) return 0;
  const rate = Number(raw);
  if (!Number.isFinite(rate) || rate < 0 || rate > 1) throw new Error(`${name} must be a number between 0 and 1`);
  return rate;
}

export function resolveCrashReportSettings(env: BuildEnv): CrashReportSettings {
  const vars = env.vars;
  const address = text(vars.CRASH_REPORT_ADDRESS);
  const environment = text(vars.CRASH_REPORT_ENVIRONMENT) || env.mode || "development";
  return {
    address,
    enabled: address !== "" && (isProductionBuild(env) || isSwitchOn(vars.CRASH_REPORT_ENABLED)),
    environment,
    release: text(vars.CRASH_REPORT_RELEASE) || `desktop@${env.version}`,
    tracesSampleRate: resolveSampleRate("CRASH_REPORT_TRACES_SAMPLE_RATE", vars.CRASH_REPORT_TRACES_SAMPLE_RATE),
    sessionReplaySampleRate: resolveSampleRate(
      "CRASH_REPORT_SESSION_REPLAY_SAMPLE_RATE",
      vars.CRASH_REPORT_SESSION_REPLAY_SAMPLE_RATE,
    ),
    errorReplaySampleRate: resolveSampleRate(
      "CRASH_REPORT_ERROR_REPLAY_SAMPLE_RATE",
      vars.CRASH_REPORT_ERROR_REPLAY_SAMPLE_RATE,
    ),
  };
}

export function resolveBuildConfig(env: BuildEnv): BuildConfig {
  return {
    production: isProductionBuild(env),
    version: env.version,
    apiBaseUrl: resolveApiBaseUrl(env),
    voiceRelayUrl: text(env.vars.VOICE_RELAY_URL) || DEFAULT_RELAY_URL,
    allowLocalApi: isSwitchOn(env.vars.ZARN_DESKTOP_ALLOW_LOCAL_API_IN_BUILD),
    crashReports: resolveCrashReportSettings(env),
  };
}

export const buildConfig: BuildConfig = resolveBuildConfig(buildEnv);
