import { describe, expect, it, onTestFinished, vi } from "vitest";

import {
  createOrganizationContextsHolder,
  loadOrganizationContexts,
  type OrganizationContext,
  ORGANIZATION_CONTEXTS_PATH,
} from "./organizationContexts";
import { createFakeAccountClient } from "./testing/fakeAccountClient";
import { createFakeActiveContext } from "./testing/fakeActiveContext";

const personal: OrganizationContext = { key: "personal", name: "Me", mode: "personal", role: "owner", isDefault: false };
const team: OrganizationContext = { key: "team-7", name: "Acme", mode: "team", role: "member", isDefault: true };

function setUp(storedKey: string | null, load: () => Promise<OrganizationContext[]>) {
  const activeContext = createFakeActiveContext(storedKey);
  const loads = vi.fn(load);
  const holder = createOrganizationContextsHolder({ activeContext, load: loads, adoptDefault: true });
  onTestFinished(() => holder.setEnabled(false));
  return { activeContext, holder, loads };
}

describe("organisation contexts", () => {
  it("reads the service's answer", async () => {
    const fake = createFakeAccountClient();
    fake.respond("GET", ORGANIZATION_CONTEXTS_PATH, { contexts: [personal, { ...team, extra: 1 }] });
    expect(await loadOrganizationContexts(fake.client)).toEqual([personal, team]);
  });

  it("adopts the account's default context when none is stored, and lists again", async () => {
    const { activeContext, holder, loads } = setUp(null, async () => [personal, team]);
    holder.setEnabled(true);
    await vi.waitFor(() => expect(loads).toHaveBeenCalledTimes(2));
    expect(activeContext.changes).toEqual([["team-7", "adopt"]]);
    expect(holder.getSnapshot()).toMatchObject({ activeKey: "team-7", activeContext: team, isTeam: true });
  });

  it("keeps a stored key and does not adopt", async () => {
    const { activeContext, holder } = setUp("personal", async () => [personal, team]);
    holder.setEnabled(true);
    await vi.waitFor(() => expect(holder.getSnapshot().contexts).toHaveLength(2));
    expect(activeContext.changes).toEqual([]);
    expect(holder.getSnapshot()).toMatchObject({ activeKey: "personal", activeContext: personal, isTeam: false });
  });

  it("shows the personal context for a stored key the list does not hold", async () => {
    const { holder } = setUp("team-gone", async () => [personal, team]);
    holder.setEnabled(true);
    await vi.waitFor(() => expect(holder.getSnapshot().contexts).toHaveLength(2));
    expect(holder.getSnapshot()).toMatchObject({ activeKey: "team-gone", activeContext: personal });
  });

  it("leaves the list empty when loading fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { holder } = setUp("team-7", () => Promise.reject(new Error("offline")));
    holder.setEnabled(true);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("account: failed to load organization contexts", expect.any(Error)));
    expect(holder.getSnapshot()).toEqual({ contexts: [], activeKey: "team-7", activeContext: null, isTeam: false });
  });

  it("switches by setting the key, and drops the list of an older load", async () => {
    let answerFirst!: (contexts: OrganizationContext[]) => void;
    const answers = [
      new Promise<OrganizationContext[]>((resolve) => {
        answerFirst = resolve;
      }),
      Promise.resolve([personal, { ...team, isDefault: false }]),
    ];
    const { activeContext, holder } = setUp("personal", () => answers.shift() ?? Promise.resolve([]));
    holder.setEnabled(true);
    holder.selectContext("team-7");
    expect(activeContext.changes).toEqual([["team-7", "set"]]);
    await vi.waitFor(() => expect(holder.getSnapshot().contexts).toHaveLength(2));
    answerFirst([]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(holder.getSnapshot()).toMatchObject({ activeKey: "team-7", isTeam: true });
    expect(holder.getSnapshot().contexts).toHaveLength(2);
  });
});
