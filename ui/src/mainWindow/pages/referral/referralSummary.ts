// The referral summary (GET /api/v1/referral) and the link the user shares.
export const REFERRAL_PATH = "/api/v1/referral";

export interface ReferralSummary {
  enabled: boolean;
  code: string;
  shareUrl: string | null;
  referredCount: number;
  qualifiedCount: number;
  totalEarnedTwd: number;
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === "string" ? value : "");

// Absent or malformed figures count as 0; anything that is no object is no summary.
export function readReferralSummary(answer: unknown): ReferralSummary {
  if (answer === null || typeof answer !== "object") throw new Error("The referral summary is not an object");
  const fields = answer as Record<string, unknown>;
  return {
    enabled: fields.enabled === true,
    code: text(fields.code),
    shareUrl: text(fields.shareUrl) || null,
    referredCount: count(fields.referredCount),
    qualifiedCount: count(fields.qualifiedCount),
    totalEarnedTwd: count(fields.totalEarnedTwd),
  };
}

// The web site's link when the build knows the site, else the service's own.
export function shareLink(summary: ReferralSummary, referralLink: (code: string) => string): string {
  try {
    return referralLink(summary.code);
  } catch {
    return summary.shareUrl ?? `/?ref=${encodeURIComponent(summary.code)}`;
  }
}
