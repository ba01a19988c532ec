// The main window's custom dictionaries: the list, the dictionary being shown, the new-term
// input and the error line. After every change the list and the shown dictionary are read
// again from the service; nothing is patched locally.
import { z } from "zod";

import { type AccountClient, failureText } from "./accountClient";
import { checkDictionaryFields, checkNewTerm, type Refusal } from "./dictionaryLimits";
import { createSnapshotStore, type Readable } from "./snapshotStore";
import { type Translate, translateWithI18n } from "./translate";

const positiveId = z.number().int().positive();

const summarySchema = z.object({ id: positiveId, name: z.string(), entryCount: z.number().int().min(0).default(0) });

const dictionarySchema = z.object({
  id: positiveId,
  name: z.string(),
  description: z
    .string()
    .nullish()
    .transform((value) => value ?? ""),
  entries: z.array(z.object({ id: positiveId, term: z.string() })).default([]),
});

export type DictionarySummary = z.infer<typeof summarySchema>;
export type Dictionary = z.infer<typeof dictionarySchema>;

export const DICTIONARIES_PATH = "/api/v1/dictionaries";

export interface DictionaryState {
  dictionaries: DictionarySummary[];
  selected: Dictionary | null;
  selectedId: number | null;
  newTerm: string;
  error: string | null;
}

const EMPTY_STATE: DictionaryState = { dictionaries: [], selected: null, selectedId: null, newTerm: "", error: null };

const FAILURE_KEYS = {
  create: "desktop:dictionary.createError",
  load: "desktop:dictionary.loadError",
  save: "desktop:dictionary.saveError",
  addTerm: "desktop:dictionary.saveEntryError",
  deleteTerm: "desktop:dictionary.deleteEntryError",
  delete: "desktop:dictionary.deleteError",
} as const;

export interface DictionaryStore extends Readable<DictionaryState> {
  reloadDictionaries(preferredId?: number | null): Promise<boolean>;
  selectDictionary(id: number): Promise<Dictionary | null>;
  createDictionary(name: string, description: string): Promise<boolean>;
  // Edits the shown dictionary's name or description until it is saved.
  editSelected(patch: Partial<Pick<Dictionary, "name" | "description">>): void;
  saveDictionary(): Promise<boolean>;
  deleteDictionary(id: number): Promise<boolean>;
  setNewTerm(text: string): void;
  addDictionaryTerm(): Promise<boolean>;
  deleteDictionaryTerm(entryId: number): Promise<boolean>;
  // The names of the listed dictionaries among `ids`, in that order; null when none is listed.
  namesForIds(ids: readonly number[]): string[] | null;
  // Sign-out: forgets everything and drops answers still on their way.
  reset(): void;
}

export interface DictionaryDependencies {
  client: AccountClient;
  translate?: Translate;
}

const dictionaryPath = (id: number) => `${DICTIONARIES_PATH}/${id}`;
const jsonBody = (method: string, body: unknown): RequestInit => ({ method, body: JSON.stringify(body) });

export function createDictionaryStore({ client, translate = translateWithI18n }: DictionaryDependencies): DictionaryStore {
  const state = createSnapshotStore<DictionaryState>(EMPTY_STATE);
  // Bumped by reset, so that an answer for the previous user never lands.
  let generation = 0;

  const current = () => state.getSnapshot();

  function refuse(refusal: Refusal): false {
    state.update({ error: translate(refusal.key, refusal.values) });
    return false;
  }

  // Runs one request; on failure shows the service's text or the operation's fixed text.
  async function attempt(operation: keyof typeof FAILURE_KEYS, send: () => Promise<unknown>) {
    const mine = generation;
    try {
      const answer = await send();
      if (mine !== generation) return { ok: false as const };
      state.update({ error: null });
      return { ok: true as const, answer };
    } catch (error) {
      if (mine === generation) state.update({ error: failureText(error, translate(FAILURE_KEYS[operation])) });
      return { ok: false as const };
    }
  }

  async function selectDictionary(id: number): Promise<Dictionary | null> {
    const result = await attempt("load", async () => dictionarySchema.parse(await client.request(dictionaryPath(id))));
    if (!result.ok) return null;
    const dictionary = result.answer as Dictionary;
    state.update({ selected: dictionary, selectedId: dictionary.id });
    return dictionary;
  }

  async function reloadDictionaries(preferredId: number | null = null): Promise<boolean> {
    const result = await attempt("load", async () => z.array(summarySchema).parse(await client.request(DICTIONARIES_PATH)));
    if (!result.ok) return false;
    const dictionaries = result.answer as DictionarySummary[];
    const listed = (id: number | null) => id !== null && dictionaries.some((summary) => summary.id === id);
    const { selectedId } = current();
    const shownId = preferredId ?? (listed(selectedId) ? selectedId : (dictionaries[0]?.id ?? null));
    state.update({ dictionaries });
    if (shownId === null) {
      state.update({ selected: null, selectedId: null });
      return true;
    }
    return (await selectDictionary(shownId)) !== null;
  }

  return {
    getSnapshot: state.getSnapshot,
    subscribe: state.subscribe,
    reloadDictionaries,
    selectDictionary,

    async createDictionary(name, description) {
      const refusal = checkDictionaryFields(name, description);
      if (refusal) return refuse(refusal);
      const result = await attempt("create", () =>
        client.request(DICTIONARIES_PATH, jsonBody("POST", { name: name.trim(), description: description.trim() })),
      );
      if (!result.ok) return false;
      const created = positiveId.safeParse((result.answer as { id?: unknown } | null)?.id);
      await reloadDictionaries(created.success ? created.data : null);
      return true;
    },

    editSelected(patch) {
      const { selected } = current();
      if (selected) state.update({ selected: { ...selected, ...patch } });
    },

    async saveDictionary() {
      const { selected } = current();
      if (!selected) return false;
      const refusal = checkDictionaryFields(selected.name, selected.description);
      if (refusal) return refuse(refusal);
      const result = await attempt("save", () =>
        client.request(
          dictionaryPath(selected.id),
          jsonBody("PUT", { name: selected.name.trim(), description: selected.description.trim() }),
        ),
      );
      if (!result.ok) return false;
      await reloadDictionaries(selected.id);
      return true;
    },

    async deleteDictionary(id) {
      const result = await attempt("delete", () => client.request(dictionaryPath(id), { method: "DELETE" }));
      if (!result.ok) return false;
      if (current().selectedId === id) {
        state.update({ newTerm: "" });
        await reloadDictionaries(null);
      } else {
        await reloadDictionaries(current().selectedId);
      }
      return true;
    },

    setNewTerm(text) {
      state.update({ newTerm: text });
    },

    async addDictionaryTerm() {
      const { selected, newTerm } = current();
      const term = newTerm.trim();
      if (!selected || !term) return false;
      const refusal = checkNewTerm(
        term,
        selected.entries.map((entry) => entry.term),
      );
      if (refusal) return refuse(refusal);
      const result = await attempt("addTerm", () =>
        client.request(`${dictionaryPath(selected.id)}/entries`, jsonBody("POST", { term })),
      );
      if (!result.ok) return false;
      state.update({ newTerm: "" });
      await reloadDictionaries(selected.id);
      return true;
    },

    async deleteDictionaryTerm(entryId) {
      const { selected } = current();
      if (!selected) return false;
      const result = await attempt("deleteTerm", () =>
        client.request(`${dictionaryPath(selected.id)}/entries/${entryId}`, { method: "DELETE" }),
      );
      if (!result.ok) return false;
      await reloadDictionaries(selected.id);
      return true;
    },

    namesForIds(ids) {
      const { dictionaries } = current();
      const names = ids.flatMap((id) => dictionaries.find((summary) => summary.id === id)?.name ?? []);
      return names.length > 0 ? names : null;
    },

    reset() {
      generation++;
      state.update(EMPTY_STATE);
    },
  };
}
