import { describe, expect, it } from "vitest";

import { createDictionaryStore, DICTIONARIES_PATH, type Dictionary } from "./dictionaries";
import { checkDictionaryFields, checkNewTerm } from "./dictionaryLimits";
import { apiError, createFakeAccountClient } from "./testing/fakeAccountClient";

describe("dictionary limits", () => {
  it.each([
    ["Names", "", null],
    ["   ", "", "desktop:dictionary.nameRequired"],
    [` ${"n".repeat(30)} `, "", null],
    ["n".repeat(31), "", "desktop:dictionary.nameTooLong"],
    ["字".repeat(30), "d".repeat(60), null],
    ["Names", "d".repeat(61), "desktop:dictionary.descriptionTooLong"],
  ])("name %j, description %j -> %j", (name, description, key) => {
    expect(checkDictionaryFields(name, description)?.key ?? null).toBe(key);
  });

  const full = Array.from({ length: 200 }, (_, index) => `term ${index}`);
  it.each([
    ["Kubernetes", ["Docker"], null],
    ["Docker", [" Docker "], "desktop:dictionary.duplicateEntry"],
    ["docker", ["Docker"], null],
    ["new term", full.slice(0, 199), null],
    ["new term", full, "desktop:dictionary.maxEntriesReached"],
    ["t".repeat(40), [], null],
    ["t".repeat(41), [], "desktop:dictionary.termTooLong"],
  ])("term %j against %j existing -> %j", (term, existing, key) => {
    expect(checkNewTerm(term, existing)?.key ?? null).toBe(key);
  });
});

// A service holding dictionaries in memory, answering as the account service does.
function dictionaryService(initial: Dictionary[]) {
  const fake = createFakeAccountClient();
  const dictionaries = new Map(initial.map((dictionary) => [dictionary.id, structuredClone(dictionary)]));
  let nextId = 100;
  const answerList = () =>
    [...dictionaries.values()].map(({ id, name, entries }) => ({ id, name, entryCount: entries.length }));
  const refresh = () => {
    fake.respond("GET", DICTIONARIES_PATH, answerList);
    for (const dictionary of dictionaries.values()) {
      const path = `${DICTIONARIES_PATH}/${dictionary.id}`;
      fake.respond("GET", path, () => structuredClone(dictionary));
      fake.respond("DELETE", path, () => {
        dictionaries.delete(dictionary.id);
        refresh();
      });
      fake.respond("POST", `${path}/entries`, ({ body }: { body: { term: string } }) => {
        dictionary.entries.push({ id: nextId++, term: body.term });
      });
    }
  };
  fake.respond("POST", DICTIONARIES_PATH, ({ body }: { body: { name: string; description: string } }) => {
    const created = { id: nextId++, ...body, entries: [] };
    dictionaries.set(created.id, created);
    refresh();
    return { id: created.id, name: created.name };
  });
  refresh();
  const requests = () => fake.calls.filter((call) => call.method !== "GET");
  return { fake, requests };
}

const words = (id: number, name: string, terms: string[] = []): Dictionary => ({
  id,
  name,
  description: "",
  entries: terms.map((term, index) => ({ id: id * 1000 + index, term })),
});

describe("the dictionary store", () => {
  it("shows the first dictionary after a load, and the first remaining one after deleting the shown one", async () => {
    const { fake } = dictionaryService([words(1, "Products", ["Widget"]), words(2, "People")]);
    const store = createDictionaryStore({ client: fake.client });
    await store.reloadDictionaries();
    expect(store.getSnapshot()).toMatchObject({ selectedId: 1, selected: { name: "Products" }, error: null });

    await store.selectDictionary(2);
    store.setNewTerm("half typed");
    expect(await store.deleteDictionary(2)).toBe(true);
    expect(store.getSnapshot()).toMatchObject({ selectedId: 1, newTerm: "", dictionaries: [{ id: 1, entryCount: 1 }] });

    await store.deleteDictionary(1);
    expect(store.getSnapshot()).toMatchObject({ dictionaries: [], selected: null, selectedId: null });
  });

  it("keeps the shown dictionary when another one is deleted", async () => {
    const { fake } = dictionaryService([words(1, "Products"), words(2, "People")]);
    const store = createDictionaryStore({ client: fake.client });
    await store.selectDictionary(2);
    store.setNewTerm("kept");
    await store.deleteDictionary(1);
    expect(store.getSnapshot()).toMatchObject({ selectedId: 2, newTerm: "kept" });
  });

  it("creates with a trimmed name and shows the new dictionary", async () => {
    const { fake, requests } = dictionaryService([words(1, "Products")]);
    const store = createDictionaryStore({ client: fake.client });
    await store.reloadDictionaries();
    expect(await store.createDictionary("  Clients  ", " For work ")).toBe(true);
    expect(requests()).toEqual([
      { method: "POST", path: DICTIONARIES_PATH, body: { name: "Clients", description: "For work" } },
    ]);
    expect(store.getSnapshot()).toMatchObject({ selectedId: 100, selected: { name: "Clients" } });
  });

  it("refuses without a request: an empty name, a duplicate term, the 201st term", async () => {
    const full = Array.from({ length: 200 }, (_, index) => `term ${index}`);
    const { fake, requests } = dictionaryService([words(1, "Products", ["Widget"]), words(2, "Full", full)]);
    const store = createDictionaryStore({ client: fake.client });
    await store.reloadDictionaries();

    expect(await store.createDictionary("   ", "")).toBe(false);
    expect(store.getSnapshot().error).toBe("Dictionary name is required.");

    store.setNewTerm("  Widget ");
    expect(await store.addDictionaryTerm()).toBe(false);
    expect(store.getSnapshot()).toMatchObject({ error: "This term is already in the dictionary.", newTerm: "  Widget " });

    await store.selectDictionary(2);
    store.setNewTerm("one more");
    expect(await store.addDictionaryTerm()).toBe(false);
    expect(store.getSnapshot().error).toBe("Dictionary term limit reached.");
    expect(requests()).toEqual([]);
  });

  it("adds a trimmed term, clears the input and shows the dictionary as the service has it", async () => {
    const { fake, requests } = dictionaryService([words(1, "Products", ["Widget"])]);
    const store = createDictionaryStore({ client: fake.client });
    await store.reloadDictionaries();
    store.setNewTerm("  Gadget  ");
    expect(await store.addDictionaryTerm()).toBe(true);
    expect(requests()).toEqual([{ method: "POST", path: `${DICTIONARIES_PATH}/1/entries`, body: { term: "Gadget" } }]);
    expect(store.getSnapshot().newTerm).toBe("");
    expect(store.getSnapshot().selected?.entries.map((entry) => entry.term)).toEqual(["Widget", "Gadget"]);
  });

  it.each([
    ["the service's own text", apiError(422, { error: "Name already used" }), "Name already used"],
    ["the failure's message", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["the operation's fixed text", "", "Failed to save dictionary"],
  ])("a failed save shows %s, keeps the previous state, and the next success clears it", async (_n, failure, text) => {
    const { fake } = dictionaryService([words(1, "Products")]);
    const store = createDictionaryStore({ client: fake.client });
    await store.reloadDictionaries();
    fake.respond("PUT", `${DICTIONARIES_PATH}/1`, () => Promise.reject(failure));
    store.editSelected({ name: "Renamed" });
    expect(await store.saveDictionary()).toBe(false);
    expect(store.getSnapshot()).toMatchObject({ error: text, dictionaries: [{ name: "Products" }] });

    fake.respond("PUT", `${DICTIONARIES_PATH}/1`, null);
    expect(await store.saveDictionary()).toBe(true);
    expect(store.getSnapshot().error).toBeNull();
    expect(fake.calls.at(-3)).toEqual({ method: "PUT", path: `${DICTIONARIES_PATH}/1`, body: { name: "Renamed", description: "" } });
  });

  it("shows the load text when the list cannot be read", async () => {
    const { fake } = dictionaryService([]);
    fake.respond("GET", DICTIONARIES_PATH, [{ id: "one" }]);
    const store = createDictionaryStore({ client: fake.client });
    expect(await store.reloadDictionaries()).toBe(false);
    expect(store.getSnapshot().error).toMatch(/id/);
    fake.respond("GET", DICTIONARIES_PATH, () => Promise.reject(apiError(500)));
    await store.reloadDictionaries();
    expect(store.getSnapshot().error).toBe("API error: 500 Error");
  });

  it("names listed dictionaries in the given order", async () => {
    const { fake } = dictionaryService([words(1, "Products"), words(3, "People")]);
    const store = createDictionaryStore({ client: fake.client });
    await store.reloadDictionaries();
    expect(store.namesForIds([3, 9, 1])).toEqual(["People", "Products"]);
    expect(store.namesForIds([9])).toBeNull();
    expect(store.namesForIds([])).toBeNull();
  });

  it("forgets everything on reset and ignores an answer that arrives afterwards", async () => {
    const { fake } = dictionaryService([words(1, "Products")]);
    const store = createDictionaryStore({ client: fake.client });
    const loading = store.reloadDictionaries();
    store.reset();
    await loading;
    expect(store.getSnapshot()).toEqual({ dictionaries: [], selected: null, selectedId: null, newTerm: "", error: null });
  });
});
