import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { ZarnConfirmProvider } from "../../../kit";
import { createDictionaryStore } from "../../../profiles/dictionaries";
import { renderPage, settle } from "../../../test/renderPage";
import { DictionariesPage } from "./DictionariesPage";
import { createDictionaryService } from "./dictionaryService.testing";

const translate = (key: string) => key;

async function setUp(dictionaries: Parameters<typeof createDictionaryService>[0] = []) {
  const service = createDictionaryService(dictionaries);
  const store = createDictionaryStore({ client: service.client, translate });
  await act(() => store.reloadDictionaries());
  renderPage(
    <ZarnConfirmProvider>
      <DictionariesPage dictionaries={store} />
    </ZarnConfirmProvider>,
  );
  return { service, store };
}

const legal = { id: 7, name: "Legal", description: "Contracts", entries: [{ id: 1, term: "estoppel" }] };
// Label queries: role queries walk the whole tree and are slow in jsdom.
const termInput = () => screen.getByLabelText("Entry Term");

async function addTerm(text: string, how: "enter" | "button" = "enter") {
  fireEvent.change(termInput(), { target: { value: text } });
  if (how === "enter") fireEvent.keyDown(termInput(), { key: "Enter" });
  else fireEvent.click(screen.getByLabelText("Add Entry"));
  await settle();
}

describe("the dictionaries page", () => {
  it("creates a dictionary with two terms, sending exactly these bodies", async () => {
    const { service } = await setUp();
    expect(screen.getByText("No dictionaries yet. Create your first to improve transcription accuracy.")).toBeTruthy();
    fireEvent.click(screen.getByText("Create new dictionary", { selector: "button" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Dictionary Name"), { target: { value: "  Medical  " } });
    fireEvent.change(within(dialog).getByLabelText("Dictionary description (optional)"), { target: { value: " Ward rounds " } });
    fireEvent.click(within(dialog).getByText("Create Dictionary"));
    // Closed at once, before the service answers.
    expect(screen.queryByRole("dialog")).toBeNull();
    await settle();
    await addTerm("  tachycardia ");
    await addTerm("bradycardia", "button");

    expect(service.changes()).toEqual([
      { method: "POST", path: "/api/v1/dictionaries", body: { name: "Medical", description: "Ward rounds" } },
      { method: "POST", path: "/api/v1/dictionaries/100/entries", body: { term: "tachycardia" } },
      { method: "POST", path: "/api/v1/dictionaries/100/entries", body: { term: "bradycardia" } },
    ]);
    expect(screen.getByText("Medical").closest("button")?.textContent).toBe("Medical2 terms");
    expect(screen.getByText("Terms · 2")).toBeTruthy();
    expect((termInput() as HTMLInputElement).value).toBe("");
  });

  it("refuses a term already there (exact case) and accepts other capitals", async () => {
    const { service } = await setUp([legal]);
    await addTerm("  estoppel ");
    expect(screen.getByRole("alert").textContent).toBe("This term is already in the dictionary.");
    expect(service.changes()).toEqual([]);
    // Typing clears the refusal.
    fireEvent.change(termInput(), { target: { value: "Estoppel" } });
    expect(screen.queryByRole("alert")).toBeNull();
    await addTerm("Estoppel");
    expect(service.changes()).toEqual([{ method: "POST", path: "/api/v1/dictionaries/7/entries", body: { term: "Estoppel" } }]);
  });

  it("refuses the 201st term without sending it", async () => {
    const entries = Array.from({ length: 200 }, (_, index) => ({ id: index + 1, term: `term ${index}` }));
    const { service } = await setUp([{ ...legal, entries }]);
    await addTerm("one more");
    expect(screen.getByRole("alert").textContent).toBe("Dictionary term limit reached.");
    expect(service.changes()).toEqual([]);
  });

  it("asks for a name before creating and sends nothing without one", async () => {
    const { service } = await setUp();
    fireEvent.click(screen.getByRole("button", { name: "Create new dictionary" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Dictionary Name"), { target: { value: "   " } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Create Dictionary" }));
    expect(within(dialog).getByRole("alert").textContent).toBe("Dictionary name is required.");
    await settle();
    expect(service.calls.filter((call) => call.method === "POST")).toEqual([]);
    // Closing empties it.
    fireEvent.click(within(dialog).getByRole("button", { name: "Dismiss" }));
    fireEvent.click(screen.getByRole("button", { name: "Create new dictionary" }));
    expect((screen.getByLabelText("Dictionary Name") as HTMLInputElement).value).toBe("");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("saves the name and description when they are left, even unchanged", async () => {
    const { service } = await setUp([legal]);
    const name = screen.getByRole("textbox", { name: "Dictionary Name" });
    fireEvent.blur(name);
    await settle();
    const description = screen.getByRole("textbox", { name: "Dictionary Description" });
    description.focus();
    fireEvent.change(description, { target: { value: "Court filings" } });
    fireEvent.keyDown(description, { key: "Enter" });
    await settle();
    expect(service.changes()).toEqual([
      { method: "PUT", path: "/api/v1/dictionaries/7", body: { name: "Legal", description: "Contracts" } },
      { method: "PUT", path: "/api/v1/dictionaries/7", body: { name: "Legal", description: "Court filings" } },
    ]);
  });

  it("removes a term at once and deletes the dictionary after the confirmation", async () => {
    const { service } = await setUp([legal]);
    fireEvent.click(screen.getByRole("button", { name: "Remove term: estoppel" }));
    await settle();
    expect(screen.getByText("No terms yet. Add a few key phrases to improve transcription accuracy.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete dictionary" }));
    await settle();
    expect(screen.getByText('This removes "Legal" and its 0 terms, and unassigns it from every profile.')).toBeTruthy();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete dictionary" }));
    await settle();
    expect(service.changes().map(({ method, path }) => `${method} ${path}`)).toEqual([
      "DELETE /api/v1/dictionaries/7/entries/1",
      "DELETE /api/v1/dictionaries/7",
    ]);
    expect(screen.getByText("No dictionaries yet. Create your first to improve transcription accuracy.")).toBeTruthy();
  });
});
