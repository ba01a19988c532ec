// The web site's origin and the pages of it that the desktop opens. Worked out each time an
// address is needed: a bad setting fails only the action that needed it.
import { type BuildEnv, buildEnv, isProductionBuild } from "./buildEnv";
import { resolveApiBaseUrl } from "./buildConfig";
import { isLocalHost } from "./localHost";

const DEVELOPMENT_WEB_ORIGIN = "http://127.0.0.1:5426";

function validatedWebBaseUrl(value: string, production: boolean): string {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`WEB_BASE_URL is not a valid absolute URL: ${value}`);
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    throw new Error(`WEB_BASE_URL must use http or https: ${value}`);
  }
  if (!/^\/*$/.test(url.pathname) || url.search || url.hash || url.username || url.password) {
    throw new Error(`WEB_BASE_URL must be a bare origin without path, query, fragment or credentials: ${value}`);
  }
  if (production && isLocalHost(url.hostname)) {
    throw new Error(`WEB_BASE_URL points to a local address in a production build: ${value}`);
  }
  return url.origin;
}

function belongsToDomain(host: string, domain: string): boolean {
  return domain !== "" && (host === domain || host.endsWith(`.${domain}`));
}

export function resolveWebOrigin(env: BuildEnv = buildEnv): string {
  const production = isProductionBuild(env);
  const configured = (env.vars.WEB_BASE_URL ?? "").trim();
  if (configured) return validatedWebBaseUrl(configured, production);

  const api = new URL(resolveApiBaseUrl(env));
  const host = api.hostname.toLowerCase();
  if (isLocalHost(host)) return DEVELOPMENT_WEB_ORIGIN;
  const domain = (env.vars.ZARN_WEB_DOMAIN ?? "").trim().toLowerCase();
  if (production && !belongsToDomain(host, domain)) {
    throw new Error(`Cannot derive the web origin from the API host "${host}": set WEB_BASE_URL`);
  }
  const webHost = host.startsWith("api-") || host.startsWith("api.") ? host.slice(4) : host;
  return `${api.protocol}//${webHost}${api.port ? `:${api.port}` : ""}`;
}

export const webPages = {
  team: (env?: BuildEnv) => `${resolveWebOrigin(env)}/app/account/team`,
  contact: (env?: BuildEnv) => `${resolveWebOrigin(env)}/contact`,
  referral: (env?: BuildEnv) => `${resolveWebOrigin(env)}/referral`,
  referralLink: (code: string, env?: BuildEnv) => `${resolveWebOrigin(env)}/?ref=${encodeURIComponent(code)}`,
};
