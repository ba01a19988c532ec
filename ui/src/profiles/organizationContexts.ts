// The organisation contexts the user may work in (the personal one and teams) and which one
// is active. The active key itself is kept by the account module; this holder lists the
// contexts, adopts the account's default one and lets the user switch.
import { z } from "zod";

import type { AccountClient } from "./accountClient";
import { type ActiveContextSource, PERSONAL_CONTEXT_KEY } from "./activeContext";
import { createEnabledSwitch, createSnapshotStore, type Readable } from "./snapshotStore";

const organizationContextSchema = z.object({
  key: z.string(),
  name: z.string(),
  mode: z.string(),
  role: z.string(),
  isDefault: z.boolean().default(false),
});

const contextsAnswerSchema = z.object({ contexts: z.array(organizationContextSchema) });

export type OrganizationContext = z.infer<typeof organizationContextSchema>;

export const ORGANIZATION_CONTEXTS_PATH = "/api/v1/organizations/contexts";

export async function loadOrganizationContexts(client: AccountClient): Promise<OrganizationContext[]> {
  return contextsAnswerSchema.parse(await client.request(ORGANIZATION_CONTEXTS_PATH)).contexts;
}

export interface OrganizationContextsState {
  contexts: OrganizationContext[];
  activeKey: string;
  activeContext: OrganizationContext | null;
  isTeam: boolean;
}

export interface OrganizationContextsHolder extends Readable<OrganizationContextsState> {
  setEnabled(enabled: boolean): void;
  selectContext(key: string): void;
  refetch(): Promise<void>;
}

export interface OrganizationContextsDependencies {
  activeContext: ActiveContextSource;
  load: () => Promise<OrganizationContext[]>;
  adoptDefault: boolean;
}

function describe(contexts: OrganizationContext[], source: ActiveContextSource): OrganizationContextsState {
  const effectiveKey = source.effectiveKey();
  const defaultContext = contexts.find((context) => context.isDefault);
  const activeKey = source.hasStoredKey() ? effectiveKey : (defaultContext?.key ?? effectiveKey);
  const activeContext =
    contexts.find((context) => context.key === activeKey) ??
    contexts.find((context) => context.key === PERSONAL_CONTEXT_KEY) ??
    null;
  return { contexts, activeKey, activeContext, isTeam: activeContext?.mode === "team" };
}

export function createOrganizationContextsHolder({
  activeContext,
  load,
  adoptDefault,
}: OrganizationContextsDependencies): OrganizationContextsHolder {
  const state = createSnapshotStore<OrganizationContextsState>(describe([], activeContext));
  let generation = 0;
  let unsubscribe: (() => void) | null = null;

  function show(contexts: OrganizationContext[]): void {
    state.update(describe(contexts, activeContext));
  }

  async function loadContexts(): Promise<void> {
    const mine = ++generation;
    let contexts: OrganizationContext[];
    try {
      contexts = await load();
    } catch (error) {
      if (mine !== generation) return;
      console.warn("account: failed to load organization contexts", error);
      show([]);
      return;
    }
    if (mine !== generation) return;
    show(contexts);
    if (!adoptDefault || activeContext.hasStoredKey()) return;
    const defaultContext = contexts.find((context) => context.isDefault);
    if (defaultContext && defaultContext.key !== activeContext.effectiveKey()) {
      activeContext.set(defaultContext.key, "adopt");
    }
  }

  const enabled = createEnabledSwitch(
    () => {
      show(state.getSnapshot().contexts);
      unsubscribe = activeContext.subscribe(() => {
        show(state.getSnapshot().contexts);
        void loadContexts();
      });
      void loadContexts();
    },
    () => {
      unsubscribe?.();
      unsubscribe = null;
      generation++;
      show([]);
    },
  );

  return {
    getSnapshot: state.getSnapshot,
    subscribe: state.subscribe,
    setEnabled: enabled.set,
    selectContext(key) {
      activeContext.set(key, "set");
    },
    refetch: () => (enabled.isOn() ? loadContexts() : Promise.resolve()),
  };
}
