// The account service's version policy for this desktop build: fetching it, normalising the
// answer, caching it in localStorage and working out when the cache is stale.
import { REQUEST_TIMEOUT_MS, underTimeLimit } from "../account/timeLimit";
import { storageKeys } from "../settings/storageKeys";
import { readStoredJson } from "../settings/storedValues";

export type PolicyDecision = "allow" | "warn" | "block";

export interface VersionPolicy {
  decision: PolicyDecision;
  minimumSupportedVersion: string | null;
  recommendedVersion: string | null;
  latestVersion: string | null;
  title: string;
  message: string;
  releaseNotes: string | null;
  reasonCode: string | null;
  manualDownloadUrl: string | null;
  autoUpdateAvailable: boolean;
  cacheTtlSeconds: number;
  receivedAt: string;
}

export const MAX_CACHE_MS = 21_600_000;
export const RECHECK_PERIOD_MS = 21_600_000;
export const RETRY_AFTER_FAILURE_MS = 60_000;
const JITTER_SHARE = 0.1;
const DEFAULT_TTL_SECONDS = 300;
export const VERSION_POLICY_PATH = "/api/v1/desktop/version-policy";

// The version that fetched the cached policy, kept beside it so that a policy cached by the
// build before an update never decides for the build after it.
export const POLICY_FETCHED_BY_KEY = `${storageKeys.desktopVersionPolicy}.fetchedBy`;

const DECISIONS: readonly PolicyDecision[] = ["allow", "warn", "block"];

function isDecision(value: unknown): value is PolicyDecision {
  return typeof value === "string" && (DECISIONS as readonly string[]).includes(value);
}

function stringOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function trimmedOrNull(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

export class InvalidPolicyError extends Error {
  constructor() {
    super("Version policy answer is invalid");
  }
}

// The service's answer as the policy record; `receivedAt` is the time it arrived.
export function normalizePolicy(answer: unknown, receivedAt: Date): VersionPolicy {
  const body = (typeof answer === "object" && answer !== null ? answer : {}) as Record<string, unknown>;
  if (!isDecision(body.decision) || typeof body.title !== "string" || typeof body.message !== "string") {
    throw new InvalidPolicyError();
  }
  return {
    decision: body.decision,
    minimumSupportedVersion: stringOrNull(body.minimumSupportedVersion),
    recommendedVersion: stringOrNull(body.recommendedVersion),
    latestVersion: stringOrNull(body.latestVersion),
    title: body.title,
    message: body.message,
    releaseNotes: stringOrNull(body.releaseNotes),
    reasonCode: stringOrNull(body.reasonCode),
    manualDownloadUrl: trimmedOrNull(body.manualDownloadUrl),
    autoUpdateAvailable: typeof body.autoUpdateAvailable === "boolean" ? body.autoUpdateAvailable : false,
    cacheTtlSeconds: typeof body.cacheTtlSeconds === "number" ? body.cacheTtlSeconds : DEFAULT_TTL_SECONDS,
    receivedAt: receivedAt.toISOString(),
  };
}

export interface PolicyRequest {
  fetch: typeof fetch;
  baseUrl: string;
  clientInfoHeader: () => Promise<string>;
  // The account service's request time limit unless given.
  timeoutMs?: number;
}

// GET with the single Client-Info header: the policy is about the build, not the user.
export function fetchVersionPolicy(request: PolicyRequest, now: () => Date): Promise<VersionPolicy> {
  return underTimeLimit(request.timeoutMs ?? REQUEST_TIMEOUT_MS, null, async (signal) => {
    const response = await request.fetch(`${request.baseUrl}${VERSION_POLICY_PATH}`, {
      method: "GET",
      headers: { "Client-Info": await request.clientInfoHeader() },
      signal,
    });
    if (response.status < 200 || response.status > 299) {
      throw new Error(`Version policy request failed: ${response.status} ${response.statusText}`);
    }
    return normalizePolicy(await response.json(), now());
  });
}

// The same policy gets the same cache time on every run: 90 % to 110 % of its base time,
// spread by a hash of the policy so that many clients do not ask again at once.
export function policyCacheTimeMs(policy: VersionPolicy): number {
  const ttl = policy.cacheTtlSeconds;
  const base = Math.min(typeof ttl === "number" && ttl > 0 ? ttl * 1000 : MAX_CACHE_MS, MAX_CACHE_MS);
  const key = `${policy.receivedAt}:${policy.latestVersion ?? ""}:${policy.minimumSupportedVersion ?? ""}`;
  let hash = 0;
  for (let index = 0; index < key.length; index += 1) {
    hash = (hash * 31 + key.charCodeAt(index)) % 4294967296;
  }
  const spread = hash / 4294967295;
  return base + (2 * spread - 1) * JITTER_SHARE * base;
}

export function isPolicyStale(policy: VersionPolicy, nowMs: number): boolean {
  const received = Date.parse(policy.receivedAt);
  if (Number.isNaN(received)) return true;
  return nowMs - received >= policyCacheTimeMs(policy);
}

export interface CachedPolicy {
  policy: VersionPolicy;
  fetchedBy: string | null;
}

// A cached text that does not hold a policy is removed.
export function readCachedPolicy(storage: Storage): CachedPolicy | null {
  const policy = readStoredJson(
    storageKeys.desktopVersionPolicy,
    (parsed) => {
      const candidate = parsed as Partial<VersionPolicy> | null;
      const valid =
        candidate !== null &&
        typeof candidate === "object" &&
        isDecision(candidate.decision) &&
        typeof candidate.title === "string" &&
        typeof candidate.message === "string" &&
        typeof candidate.receivedAt === "string";
      return valid ? (candidate as VersionPolicy) : null;
    },
    storage,
  );
  return policy ? { policy, fetchedBy: storage.getItem(POLICY_FETCHED_BY_KEY) } : null;
}

export function writeCachedPolicy(storage: Storage, policy: VersionPolicy, fetchedBy: string): void {
  storage.setItem(storageKeys.desktopVersionPolicy, JSON.stringify(policy));
  storage.setItem(POLICY_FETCHED_BY_KEY, fetchedBy);
}

// The body of a 426 "desktop_update_required" answer.
export interface UpdateRequiredPayload {
  code: string;
  minimumSupportedVersion: string;
  latestVersion?: string | null;
  title: string;
  message: string;
  manualDownloadUrl?: string | null;
}

export function policyFromUpdateRequired(payload: UpdateRequiredPayload, receivedAt: Date): VersionPolicy {
  return {
    decision: "block",
    minimumSupportedVersion: stringOrNull(payload.minimumSupportedVersion),
    latestVersion: stringOrNull(payload.latestVersion),
    recommendedVersion: stringOrNull(payload.latestVersion),
    title: payload.title,
    message: payload.message,
    releaseNotes: null,
    reasonCode: payload.code,
    manualDownloadUrl: trimmedOrNull(payload.manualDownloadUrl),
    autoUpdateAvailable: true,
    cacheTtlSeconds: DEFAULT_TTL_SECONDS,
    receivedAt: receivedAt.toISOString(),
  };
}
