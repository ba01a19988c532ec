import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { ZarnConfirmProvider } from "../../../kit";
import { createFakeAccountClient } from "../../../profiles/testing/fakeAccountClient";
import { renderPage, settle } from "../../../test/renderPage";
import { TeamPage } from "./TeamPage";

const managingView = {
  organization: { id: 9, name: "Acme" },
  seatUsage: { used: 3, total: 5 },
  members: [
    { id: 1, email: "owner@acme.test", role: "owner", status: "active" },
    { id: 2, email: "ann@acme.test", role: "member", status: "invited" },
    { id: 3, email: "bob@acme.test", role: "member", status: "revoked" },
    { id: 4, email: "cy@acme.test", role: "admin", status: "active" },
  ],
};

async function setUp(answer: unknown = managingView) {
  const fake = createFakeAccountClient();
  fake.respond("GET", "/api/v1/organizations/me", answer);
  fake.respond("POST", "/api/v1/organizations/9/members", null);
  fake.respond("DELETE", "/api/v1/organizations/9/members/2", null);
  renderPage(
    <ZarnConfirmProvider>
      <TeamPage client={fake.client} />
    </ZarnConfirmProvider>,
  );
  await settle();
  const loads = () => fake.calls.filter((call) => call.method === "GET").length;
  const changes = () => fake.calls.filter((call) => call.method !== "GET").map(({ method, path, body }) => ({ method, path, body }));
  return { fake, loads, changes };
}

// Plain element queries: role queries walk the whole tree and are slow in jsdom.
const memberRows = () => [...document.querySelectorAll<HTMLTableRowElement>("tbody tr")];
const rows = () => memberRows().map((row) => [...row.cells].map((cell) => cell.textContent));

describe("the team page", () => {
  it("lists members with role and status, and offers Remove to everyone but owners", async () => {
    await setUp();
    expect(rows()).toEqual([
      ["owner@acme.test", "Owner", "Active", ""],
      ["ann@acme.test", "Member", "Invited", "Remove"],
      ["bob@acme.test", "Member", "Revoked", "Remove"],
      ["cy@acme.test", "Member", "Active", "Remove"],
    ]);
  });

  it("removes a member only after the confirmation, then reloads", async () => {
    const { loads, changes } = await setUp();
    const removeAnn = () => fireEvent.click(within(memberRows()[1]!).getByText("Remove"));
    removeAnn();
    await settle();
    expect(screen.getByText("ann@acme.test will be removed from the team. Their seat is freed immediately.")).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    await settle();
    expect(changes()).toEqual([]);

    removeAnn();
    await settle();
    fireEvent.click(within(document.querySelector("dialog")!).getByText("Remove"));
    await settle();
    expect(changes()).toEqual([{ method: "DELETE", path: "/api/v1/organizations/9/members/2", body: undefined }]);
    expect(loads()).toBe(2);
  });

  it("invites the trimmed address, empties the input and reloads; blanks send nothing", async () => {
    const { loads, changes } = await setUp();
    const input = screen.getByLabelText("Invite by email");
    fireEvent.change(input, { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Invite" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(input.closest("form")!);
    await settle();
    expect(changes()).toEqual([]);
    fireEvent.change(input, { target: { value: " new@acme.test " } });
    fireEvent.submit(input.closest("form")!);
    await settle();
    expect(changes()).toEqual([{ method: "POST", path: "/api/v1/organizations/9/members", body: { email: "new@acme.test" } }]);
    expect((screen.getByLabelText("Invite by email") as HTMLInputElement).value).toBe("");
    expect(loads()).toBe(2);
  });

  it("shows the fixed error, not the service's text, when an invitation fails", async () => {
    const { fake } = await setUp();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fake.respond("POST", "/api/v1/organizations/9/members", () => {
      throw new Error("seat limit 5 reached");
    });
    fireEvent.change(screen.getByLabelText("Invite by email"), { target: { value: "x@acme.test" } });
    fireEvent.click(screen.getByRole("button", { name: "Invite" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Something went wrong. Please try again.");
    expect((screen.getByLabelText("Invite by email") as HTMLInputElement).value).toBe("x@acme.test");
  });

  it.each([
    [{ organization: null }, ["No team yet"]],
    [{ organization: { id: 4, name: "Beta" }, membership: { status: "revoked" } }, ["Your invite or membership is for Beta.", "Revoked"]],
    [{ organization: { id: 4, name: "Beta" }, membership: { status: "pending" } }, ["Invited"]],
    [
      { ...managingView, members: [], seatedIn: { organization: { name: "Gamma" }, status: "active" } },
      ["Your invite or membership is for Gamma.", "Members"],
    ],
  ])("shows the view of %j", async (answer, texts) => {
    await setUp(answer);
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows no badge for an organisation the user was removed from", async () => {
    await setUp({ ...managingView, seatedIn: { organization: { name: "Gamma" }, status: "revoked" } });
    expect(screen.queryByText("Team member")).toBeNull();
  });
});
