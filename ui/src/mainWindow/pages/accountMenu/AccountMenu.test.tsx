import { fireEvent, screen } from "@testing-library/react";
import { useSyncExternalStore } from "react";
import { describe, expect, it, vi } from "vitest";

import { useTranslation } from "../../../i18n/useTranslation";
import { createOrganizationContextsHolder, type OrganizationContext } from "../../../profiles/organizationContexts";
import { createFakeActiveContext } from "../../../profiles/testing/fakeActiveContext";
import { nativeDouble } from "../../../test/nativeDouble";
import { renderPage, settle } from "../../../test/renderPage";
import { AccountMenu, type AccountMenuProps } from "./AccountMenu";
import { accountMenuInputs, type MenuSession } from "./menuInputs";

const personal: OrganizationContext = { key: "personal", name: "Personal", mode: "personal", role: "owner", isDefault: false };
const acme: OrganizationContext = { key: "org:9", name: "Acme", mode: "team", role: "member", isDefault: false };

// The menu as the frame wires it: the session and the organisation-context holder.
async function setUpWired(contexts: OrganizationContext[], activeKey: string | null = null) {
  const activeContext = createFakeActiveContext(activeKey);
  const holder = createOrganizationContextsHolder({ activeContext, load: async () => contexts, adoptDefault: true });
  holder.setEnabled(true);
  const session: MenuSession = { user: { email: "ann@acme.test" }, signOut: vi.fn(async () => {}) };
  function Wired() {
    const { t } = useTranslation();
    const state = useSyncExternalStore(holder.subscribe, holder.getSnapshot);
    return <AccountMenu {...accountMenuInputs(session, state, holder.selectContext, t)} />;
  }
  renderPage(<Wired />);
  await settle();
  return { activeContext, session };
}

// Label and attribute queries: role queries walk the whole tree and are slow in jsdom.
const trigger = () => screen.getByLabelText("Account menu", { selector: "button" });
const menu = () => document.querySelector('[role="menu"]');
const contextItems = () => [...document.querySelectorAll('[role="menuitemradio"]')];
const openMenu = () => fireEvent.click(trigger());

describe("the account menu", () => {
  it("switches to another context and closes; the active one only closes", async () => {
    const { activeContext } = await setUpWired([personal, acme]);
    openMenu();
    const items = contextItems();
    expect(items.map((item) => [item.textContent, item.getAttribute("aria-checked")])).toEqual([
      ["PersonalOwner", "true"],
      ["AcmeMember", "false"],
    ]);
    fireEvent.click(items[0]!);
    expect(menu()).toBeNull();
    expect(activeContext.changes).toEqual([]);

    openMenu();
    fireEvent.click(contextItems()[1]!);
    await settle();
    expect(activeContext.changes).toEqual([["org:9", "set"]]);
    expect(menu()).toBeNull();
    // A team context is now active: the trigger names it under the e-mail.
    expect(trigger().textContent).toBe("Aann@acme.testAcme · Member");
  });

  it("shows the organisation block instead of a switcher with one team context", async () => {
    await setUpWired([acme], "org:9");
    openMenu();
    expect(screen.queryByRole("group", { name: "Switch workspace" })).toBeNull();
    expect(screen.getByRole("menu").textContent).toContain("AcmeMember");
  });

  it("signs out", async () => {
    const { session } = await setUpWired([personal]);
    openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "Sign out" }));
    expect(session.signOut).toHaveBeenCalledOnce();
  });

  function renderMenu(props: Partial<AccountMenuProps> = {}) {
    renderPage(
      <div>
        <button type="button">elsewhere</button>
        <AccountMenu email="ann@acme.test" onSignOut={() => {}} contactUrl={() => "https://web.test/contact"} {...props} />
      </div>,
    );
  }

  it.each([
    ["an e-mail", { email: "  zoe@acme.test" }, "Z"],
    ["a blank e-mail", { email: "  " }, "Z"],
    ["an organisation name like an address", { organizationName: "ops@acme.test", roleLabel: "Owner" }, "A"],
  ])("with %s shows its initial and no organisation line", (_name, props, initial) => {
    renderMenu(props);
    expect(trigger().querySelector(".am-avatar")?.textContent).toBe(initial);
    expect(trigger().querySelector(".am-org-line")).toBeNull();
  });

  it("closes on Escape and gives the focus back to the trigger", () => {
    renderMenu();
    openMenu();
    const signOut = screen.getByRole("menuitem", { name: "Sign out" });
    signOut.focus();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });

  it("closes on a click outside without moving a focus that was elsewhere", () => {
    renderMenu();
    openMenu();
    const elsewhere = screen.getByRole("button", { name: "elsewhere" });
    elsewhere.focus();
    fireEvent.mouseDown(elsewhere);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(elsewhere);
  });

  it("opens the contact page, and names the support address when the browser cannot be opened", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    nativeDouble.handle("open_external_url", () => {
      throw new Error("no browser");
    });
    renderMenu({ supportEmail: "help@zarn.test" });
    openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "Contact us" }));
    await settle();
    expect(nativeDouble.calls("open_external_url").map((call) => call.args)).toEqual([{ url: "https://web.test/contact" }]);
    expect(screen.getByRole("alert").textContent).toBe("Couldn't open your browser — email help@zarn.test instead");
    expect(warn).toHaveBeenCalledWith("account-menu: failed to open the contact page", expect.anything());
    // Closing forgets the failure.
    openMenu();
    openMenu();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
