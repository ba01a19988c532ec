// The organisation record the team page shows (GET /api/v1/organizations/me), read into
// one of three views: no team, a member's view, or the managing view with the members.
import { z } from "zod";

export const ORGANIZATION_PATH = "/api/v1/organizations/me";
export const membersPath = (orgId: string | number) => `/api/v1/organizations/${encodeURIComponent(String(orgId))}/members`;
export const memberPath = (orgId: string | number, memberId: string | number) =>
  `${membersPath(orgId)}/${encodeURIComponent(String(memberId))}`;

const id = z.union([z.number(), z.string()]);
const organizationSchema = z.object({ id, name: z.string() });
const memberSchema = z.object({ id, email: z.string(), role: z.string(), status: z.string() });

const answerSchema = z.object({
  organization: organizationSchema.nullable(),
  members: z.array(memberSchema).default([]),
  seatedIn: z.object({ organization: z.object({ name: z.string() }), status: z.string() }).nullish(),
  membership: z.object({ status: z.string() }).nullish(),
});

export type TeamMember = z.infer<typeof memberSchema>;

export type TeamRecord =
  | { view: "none" }
  | { view: "member"; organizationName: string; status: string }
  | {
      view: "managing";
      organization: z.infer<typeof organizationSchema>;
      members: TeamMember[];
      seatedIn: { organizationName: string; status: string } | null;
    };

export function readTeamRecord(answer: unknown): TeamRecord {
  const parsed = answerSchema.parse(answer);
  if (!parsed.organization) return { view: "none" };
  // The managing view is told apart by the seat usage it carries, whatever its value.
  if (typeof answer === "object" && answer !== null && "seatUsage" in answer) {
    const seatedIn = parsed.seatedIn ? { organizationName: parsed.seatedIn.organization.name, status: parsed.seatedIn.status } : null;
    return { view: "managing", organization: parsed.organization, members: parsed.members, seatedIn };
  }
  return { view: "member", organizationName: parsed.organization.name, status: parsed.membership?.status ?? "" };
}

// One reading of a status for the badge and the members table alike.
export function statusKey(status: string): string {
  if (status === "active") return "desktop:team.statusActive";
  if (status === "revoked") return "desktop:team.statusRevoked";
  return "desktop:team.statusInvited";
}

export function roleKey(role: string): string {
  return role === "owner" ? "desktop:team.roleOwner" : "desktop:team.roleMember";
}
