// The "team" page: the organisation the user owns, its members, invitations and removals.
// Failures show fixed texts, never the service's own message.
import { type FormEvent, useCallback, useEffect, useState } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Button, Field, Input, PageHeader, useConfirm } from "../../../kit";
import type { AccountClient } from "../../../account/client";
import { PageAlert } from "../common/controls";
import { useMounted } from "../common/useMounted";
import {
  memberPath,
  membersPath,
  ORGANIZATION_PATH,
  readTeamRecord,
  roleKey,
  statusKey,
  type TeamMember,
  type TeamRecord,
} from "./teamRecord";
import "../common/pages.css";
import "./team.css";

export interface TeamPageProps {
  client: AccountClient;
}

export function TeamPage({ client }: TeamPageProps) {
  const { t } = useTranslation();
  const confirm = useConfirm();
  const [record, setRecord] = useState<TeamRecord | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState(false);
  const [email, setEmail] = useState("");
  const [inviting, setInviting] = useState(false);
  const [operationError, setOperationError] = useState(false);
  const [removingId, setRemovingId] = useState<TeamMember["id"] | null>(null);
  const mounted = useMounted();

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const answer = readTeamRecord(await client.request(ORGANIZATION_PATH));
      if (!mounted.current) return;
      setRecord(answer);
      setLoadError(false);
    } catch (error) {
      console.warn("team: failed to load the organization", error);
      if (mounted.current) setLoadError(true);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [client, mounted]);

  useEffect(() => {
    void load();
  }, [load]);

  async function invite(orgId: string | number) {
    const address = email.trim();
    if (!address) return;
    setInviting(true);
    setOperationError(false);
    try {
      await client.request(membersPath(orgId), { method: "POST", body: JSON.stringify({ email: address }) });
      if (!mounted.current) return;
      setEmail("");
      void load();
    } catch (error) {
      console.warn("team: invitation failed", error);
      if (mounted.current) setOperationError(true);
    } finally {
      if (mounted.current) setInviting(false);
    }
  }

  async function remove(orgId: string | number, member: TeamMember) {
    const confirmed = await confirm({
      title: t("desktop:team.revokeDialogTitle"),
      message: t("desktop:team.revokeDialogDescription", { email: member.email }),
      confirmText: t("desktop:team.revoke"),
      cancelText: t("desktop:team.revokeCancelButton"),
    });
    if (!confirmed) return;
    setRemovingId(member.id);
    setOperationError(false);
    try {
      await client.request(memberPath(orgId, member.id), { method: "DELETE" });
      if (mounted.current) void load();
    } catch (error) {
      console.warn("team: removal failed", error);
      if (mounted.current) setOperationError(true);
    } finally {
      if (mounted.current) setRemovingId(null);
    }
  }

  function memberBadge(organizationName: string, status: string) {
    return (
      <section className="tp-badge">
        <h2 className="tp-badge-title">{t("desktop:team.memberBadgeTitle")}</h2>
        <p className="tp-badge-body">{t("desktop:team.memberBadgeBody", { org: organizationName })}</p>
        <p className="tp-badge-status">
          <span className="tp-label">{t("desktop:team.colStatus")}</span>
          <span className="tp-status" data-status={status}>
            {t(statusKey(status))}
          </span>
        </p>
      </section>
    );
  }

  function managing(view: Extract<TeamRecord, { view: "managing" }>) {
    const orgId = view.organization.id;
    const submit = (event: FormEvent) => {
      event.preventDefault();
      void invite(orgId);
    };
    const seated = view.seatedIn && ["active", "invited"].includes(view.seatedIn.status) ? view.seatedIn : null;
    return (
      <>
        {seated && memberBadge(seated.organizationName, seated.status)}
        <form className="tp-invite" onSubmit={submit}>
          <Field label={t("desktop:team.inviteEmailField")}>
            <Input
              type="email"
              placeholder={t("desktop:team.inviteEmailPlaceholder")}
              value={email}
              disabled={inviting}
              onChange={(event) => setEmail(event.target.value)}
            />
          </Field>
          <Button type="submit" disabled={inviting || email.trim() === ""}>
            {inviting ? t("desktop:team.inviting") : t("desktop:team.inviteButton")}
          </Button>
        </form>
        <PageAlert text={operationError ? t("desktop:team.errGeneric") : null} />
        <section className="tp-members">
          <h2 className="tp-heading">{t("desktop:team.membersHeading")}</h2>
          <table className="tp-table">
            <thead>
              <tr>
                <th>{t("desktop:team.colEmail")}</th>
                <th>{t("desktop:team.colRole")}</th>
                <th>{t("desktop:team.colStatus")}</th>
                <th>{t("desktop:team.colActions")}</th>
              </tr>
            </thead>
            <tbody>
              {view.members.map((member) => (
                <tr key={member.id}>
                  <td className="tp-email">{member.email}</td>
                  <td>{t(roleKey(member.role))}</td>
                  <td className="tp-status-cell" data-muted={member.status !== "active"}>
                    {t(statusKey(member.status))}
                  </td>
                  <td>
                    {member.role !== "owner" && (
                      <Button
                        kind="secondary"
                        size="sm"
                        disabled={removingId === member.id}
                        onClick={() => void remove(orgId, member)}
                      >
                        {removingId === member.id ? t("desktop:team.revoking") : t("desktop:team.revoke")}
                      </Button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      </>
    );
  }

  function content() {
    if (loading) return <p className="pg-note">{t("desktop:team.inviting")}</p>;
    if (!record) return null;
    if (record.view === "none") {
      return (
        <section className="tp-empty">
          <h2 className="tp-heading">{t("desktop:team.noTeamHeading")}</h2>
          <p className="pg-note">{t("desktop:team.noTeamBody")}</p>
        </section>
      );
    }
    if (record.view === "member") return memberBadge(record.organizationName, record.status);
    return managing(record);
  }

  return (
    <div className="tp-page">
      <PageHeader title={t("desktop:team.title")} subtitle={t("desktop:team.subtitle")} />
      <PageAlert text={loadError ? t("desktop:team.errGeneric") : null} />
      {content()}
    </div>
  );
}
