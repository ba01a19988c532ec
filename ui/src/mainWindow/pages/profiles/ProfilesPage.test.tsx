import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { ZarnConfirmProvider } from "../../../kit";
import { createSnapshotStore } from "../../../profiles/snapshotStore";
import { apiError, createFakeAccountClient } from "../../../profiles/testing/fakeAccountClient";
import type { VoiceUsageState } from "../../../profiles/voiceUsage";
import { renderPage, settle } from "../../../test/renderPage";
import { ProfilesPage } from "./ProfilesPage";

const dictionaries = [
  { id: 11, name: "Medical", entryCount: 2 },
  { id: 12, name: "Legal", entryCount: 0 },
];
const detectedApps = [
  { appName: "Mail", bundleId: "org.mail" },
  { appName: "Editor", bundleId: "org.editor" },
];
const base = { description: null, isEnabled: true, isDefault: false, appTriggers: [], websiteDomains: [], dictionaryIds: [] };
const defaultProfile = { ...base, id: 1, name: "Everything", isDefault: true, sortOrder: 0 };
const work = {
  ...base,
  id: 2,
  name: "Work",
  sortOrder: 3,
  appTriggers: [{ appName: "Mail", bundleId: "org.mail", sortOrder: 0 }],
  overrides: { language: "en", pasteAfterTranscription: null },
};

// The service keeps the profiles it was given and answers an update with what it stored.
async function setUp(profiles: object[] = [defaultProfile, work], { taigi = false } = {}) {
  const fake = createFakeAccountClient();
  let stored = profiles.map((profile) => ({ ...profile }));
  fake.respond("GET", "/api/v1/power-profiles", () => stored);
  fake.respond("GET", "/api/v1/dictionaries", dictionaries);
  fake.respond("GET", "/api/v1/detected-apps", detectedApps);
  for (const profile of profiles as Array<{ id: number }>) {
    fake.respond("PUT", `/api/v1/power-profiles/${profile.id}`, ({ body }: { body: object }) => {
      const updated = { id: profile.id, ...body };
      stored = stored.map((item) => ((item as { id: number }).id === profile.id ? updated : item));
      return updated;
    });
    fake.respond("DELETE", `/api/v1/power-profiles/${profile.id}`, null);
  }
  fake.respond("POST", "/api/v1/power-profiles", ({ body }: { body: object }) => ({ id: 40, ...body }));
  const voiceUsage = createSnapshotStore<VoiceUsageState>({ record: { taigiVoiceEnabled: taigi }, loading: false });
  renderPage(
    <ZarnConfirmProvider>
      <ProfilesPage client={fake.client} voiceUsage={voiceUsage} />
    </ZarnConfirmProvider>,
  );
  await settle();
  const sent = () => fake.calls.filter((call) => call.method !== "GET").map(({ method, path, body }) => ({ method, path, body }));
  return { fake, sent };
}

// Plain element queries for the list: role queries walk the whole tree and are slow in jsdom.
const listItems = () => [...document.querySelectorAll<HTMLButtonElement>(".pg-list-item")];
const listNames = () => listItems().map((node) => node.textContent);
const select = (name: string) => fireEvent.click(listItems().find((node) => node.textContent?.startsWith(name))!);

describe("the profiles page", () => {
  it("lists profiles by order, one without an order last, and shows the first", async () => {
    await setUp([{ ...base, id: 5, name: "Unordered" }, work, { ...defaultProfile, sortOrder: 7 }]);
    expect(listNames()).toEqual(["Work", "EverythingDefault", "Unordered"]);
    expect((screen.getByLabelText("Profile name") as HTMLInputElement).value).toBe("Work");
  });

  it("sends an edited profile whole, with its own order so that it never moves", async () => {
    const { sent } = await setUp([defaultProfile, work, { ...base, id: 3, name: "Unordered" }]);
    select("Work");
    const name = screen.getByRole("textbox", { name: "Profile name" });
    fireEvent.change(name, { target: { value: "  Office  " } });
    expect(listNames()[1]).toBe("  Office  ");
    fireEvent.blur(name);
    await settle();
    select("Unordered");
    fireEvent.blur(screen.getByRole("textbox", { name: "Profile description" }));
    await settle();
    const [office, unordered] = sent();
    expect(office?.path).toBe("/api/v1/power-profiles/2");
    expect(Object.keys(office?.body as object)).toEqual([
      "name",
      "sortOrder",
      "description",
      "isEnabled",
      "isDefault",
      "appTriggers",
      "websiteDomains",
      "dictionaryIds",
      "overrides",
    ]);
    expect(office?.body).toMatchObject({ name: "Office", sortOrder: 3, description: "" });
    expect(unordered?.body).not.toHaveProperty("sortOrder");
    expect(listNames()).toEqual(["EverythingDefault", "Office", "Unordered"]);
  });

  it("attaches a dictionary with exactly this body and orders it by priority", async () => {
    const { sent } = await setUp();
    select("Work");
    fireEvent.click(screen.getByRole("button", { name: "Attach dictionary" }));
    fireEvent.click(screen.getByRole("button", { name: "Select dictionary: Legal" }));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Attach dictionary" }));
    expect(within(screen.getByRole("dialog")).queryByRole("button", { name: "Select dictionary: Legal" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Select dictionary: Medical" }));
    await settle();
    expect((screen.getByRole("button", { name: "Move up: Legal" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Move up: Medical" }));
    await settle();
    expect(sent()[0]).toEqual({
      method: "PUT",
      path: "/api/v1/power-profiles/2",
      body: {
        name: "Work",
        sortOrder: 3,
        description: "",
        isEnabled: true,
        isDefault: false,
        appTriggers: [{ appName: "Mail", bundleId: "org.mail", sortOrder: 0 }],
        websiteDomains: [],
        dictionaryIds: [12],
        overrides: { language: "en", pasteAfterTranscription: null },
      },
    });
    expect(sent().map((call) => (call.body as { dictionaryIds: number[] }).dictionaryIds)).toEqual([[12], [12, 11], [11, 12]]);
    expect(screen.getByText("1. Medical")).toBeTruthy();
  });

  it.each([
    ["no profile has an order", [{ ...base, id: 5, name: "Unordered" }], 0],
    ["orders 0 and 5", [defaultProfile, { ...work, sortOrder: 5 }], 6],
  ])("creates a profile last in order when %s", async (_name, profiles, sortOrder) => {
    const { sent } = await setUp(profiles);
    fireEvent.click(screen.getByRole("button", { name: "New app profile" }));
    fireEvent.change(screen.getByLabelText("Profile name", { selector: "dialog input" }), { target: { value: " Chat " } });
    fireEvent.click(screen.getByRole("button", { name: "Confirm create profile" }));
    await settle();
    expect(sent()).toEqual([
      {
        method: "POST",
        path: "/api/v1/power-profiles",
        body: {
          name: "Chat",
          sortOrder,
          description: "",
          isEnabled: true,
          isDefault: false,
          appTriggers: [],
          websiteDomains: [],
          dictionaryIds: [],
          overrides: { language: null, pasteAfterTranscription: null },
        },
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((screen.getByRole("textbox", { name: "Profile name" }) as HTMLInputElement).value).toBe("Chat");
  });

  it("refuses a profile without a name, and keeps the dialog when the creation fails", async () => {
    const { fake, sent } = await setUp();
    fireEvent.click(screen.getByRole("button", { name: "New app profile" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Confirm create profile" }));
    expect(within(dialog).getByRole("alert").textContent).toBe("Profile name is required.");
    await settle();
    expect(sent()).toEqual([]);
    fake.respond("POST", "/api/v1/power-profiles", () => {
      throw apiError(409, { error: "A profile with this name exists" });
    });
    fireEvent.change(within(dialog).getByLabelText("Profile name"), { target: { value: "Work" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Confirm create profile" }));
    await settle();
    expect(screen.getByRole("dialog")).toBe(dialog);
    expect(screen.getAllByRole("alert").map((node) => node.textContent)).toContain("A profile with this name exists");
  });

  it("adds a website by its lower-case host, refuses a bare name and sends nothing for a host it has", async () => {
    const { sent } = await setUp();
    const add = async (text: string) => {
      fireEvent.click(screen.getByRole("button", { name: "Add website domain" }));
      const dialog = screen.getByRole("dialog");
      fireEvent.change(within(dialog).getByLabelText("Website domain or URL"), { target: { value: text } });
      fireEvent.click(within(dialog).getByRole("button", { name: "Confirm add website domain" }));
      await settle();
    };
    await add("  Docs.Example.COM/guide?x=1 ");
    await add("https://docs.example.com");
    expect(screen.queryByRole("dialog")).toBeNull();
    await add("intranet");
    expect(within(screen.getByRole("dialog")).getByRole("alert").textContent).toBe("Enter a valid website URL or domain");
    expect(sent().map((call) => (call.body as { websiteDomains: string[] }).websiteDomains)).toEqual([["docs.example.com"]]);
    expect(screen.getByRole("button", { name: "Remove website domain: docs.example.com" })).toBeTruthy();
  });

  it("offers only applications no profile uses, and renumbers triggers", async () => {
    const { sent } = await setUp([defaultProfile, work]);
    select("Everything");
    fireEvent.click(screen.getByRole("button", { name: "Add app bundle" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getAllByRole("button", { name: /Select app bundle/ }).map((node) => node.getAttribute("aria-label"))).toEqual([
      "Select app bundle: org.editor",
    ]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Select app bundle: org.editor" }));
    await settle();
    expect((sent()[0]?.body as { appTriggers: unknown }).appTriggers).toEqual([
      { appName: "Editor", bundleId: "org.editor", sortOrder: 0 },
    ]);
  });

  it("shows a failed update and reloads the profile as stored", async () => {
    const { fake } = await setUp();
    fake.respond("PUT", "/api/v1/power-profiles/2", () => {
      throw apiError(422, { error: "Name must not be empty" });
    });
    select("Work");
    const name = screen.getByRole("textbox", { name: "Profile name" });
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.blur(name);
    await settle();
    expect((fake.calls.find((call) => call.method === "PUT")?.body as { name: string }).name).toBe("   ");
    expect(screen.getByRole("alert").textContent).toBe("Name must not be empty");
    expect((screen.getByLabelText("Profile name") as HTMLInputElement).value).toBe("Work");
  });

  it("maps the overrides to their drop-downs and offers Taiwanese only when allowed", async () => {
    const { sent } = await setUp([{ ...work, overrides: { language: "taigi", pasteAfterTranscription: false } }]);
    const language = screen.getByRole("combobox", { name: "Profile language" }) as HTMLSelectElement;
    expect([language.value, [...language.options].map((option) => option.value)]).toEqual(["auto", ["", "auto"]]);
    expect((screen.getByRole("combobox", { name: "Profile paste behavior" }) as HTMLSelectElement).value).toBe("off");
    fireEvent.change(language, { target: { value: "" } });
    await settle();
    fireEvent.change(screen.getByRole("combobox", { name: "Profile paste behavior" }), { target: { value: "on" } });
    await settle();
    expect(sent().map((call) => (call.body as { overrides: unknown }).overrides)).toEqual([
      { language: null, pasteAfterTranscription: false },
      { language: null, pasteAfterTranscription: true },
    ]);
  });

  it("deletes a profile after the confirmation; the default one has no trash button", async () => {
    const { sent } = await setUp();
    select("Work");
    fireEvent.click(screen.getByRole("button", { name: "Delete profile: Work" }));
    await settle();
    expect(screen.getByText("Remove Work and its dictionary assignments?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete profile" }));
    await settle();
    expect(sent()).toEqual([{ method: "DELETE", path: "/api/v1/power-profiles/2", body: undefined }]);
    expect(listNames()).toEqual(["EverythingDefault"]);
    expect(screen.queryByRole("button", { name: /Delete profile/ })).toBeNull();
  });
});
