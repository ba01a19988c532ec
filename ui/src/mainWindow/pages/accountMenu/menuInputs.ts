// The account menu's inputs from what the frame holds: the session and the organisation
// contexts. The organisation and role show only while a team context is active.
import type { TFunction } from "../../../i18n/translator";

import type { OrganizationContextsState } from "../../../profiles/organizationContexts";
import { roleKey } from "../team/teamRecord";
import type { AccountMenuProps } from "./AccountMenu";

// The part of the session the menu needs.
export interface MenuSession {
  user: { email?: string | null } | null;
  signOut(): Promise<void>;
}

export function accountMenuInputs(
  session: MenuSession,
  contexts: Pick<OrganizationContextsState, "contexts" | "activeKey" | "activeContext" | "isTeam">,
  selectContext: (key: string) => void,
  t: TFunction,
): AccountMenuProps {
  const team = contexts.isTeam ? contexts.activeContext : null;
  return {
    email: session.user?.email ?? "",
    onSignOut: () => {
      session.signOut().catch((error: unknown) => console.warn("account-menu: sign-out failed", error));
    },
    organizationName: team?.name ?? null,
    roleLabel: team ? t(roleKey(team.role)) : null,
    contexts: contexts.contexts,
    activeKey: contexts.activeKey,
    onSelectContext: selectContext,
    contextMeta: (context) => t(roleKey(context.role)),
  };
}
