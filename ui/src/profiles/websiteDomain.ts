// Website domains as typed by users ("https://example.com/path", "Example.com") and as read
// from the browser in front are compared by their host names.
const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

export function normalizeWebsiteDomain(value: string | null | undefined): string | null {
  const text = (value ?? "").trim();
  if (!text) return null;
  let host: string;
  try {
    host = new URL(SCHEME.test(text) ? text : `https://${text}`).hostname.trim().toLowerCase();
  } catch {
    return null;
  }
  if (!host || !host.includes(".") || /\s/.test(host)) return null;
  return host;
}

// True for the profile's domain itself and for any subdomain of it: docs.example.com matches
// example.com, badexample.com does not.
export function websiteMatchesDomain(website: string, profileDomain: string): boolean {
  const site = normalizeWebsiteDomain(website);
  const entry = normalizeWebsiteDomain(profileDomain);
  if (!site || !entry) return false;
  return site === entry || site.endsWith(`.${entry}`);
}
