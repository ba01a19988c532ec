// The account service's dictionary endpoints as a fake client answers them, with the
// dictionaries kept in memory so that reloads see every change.
import { createFakeAccountClient } from "../../../profiles/testing/fakeAccountClient";

interface StoredDictionary {
  id: number;
  name: string;
  description: string;
  entries: Array<{ id: number; term: string }>;
}

export function createDictionaryService(initial: StoredDictionary[] = []) {
  const fake = createFakeAccountClient();
  const stored = initial.map((dictionary) => ({ ...dictionary, entries: [...dictionary.entries] }));
  let nextId = 100;
  const find = (path: string) => stored.find((dictionary) => path.startsWith(`/api/v1/dictionaries/${dictionary.id}`))!;
  const summaries = () => stored.map(({ id, name, entries }) => ({ id, name, entryCount: entries.length }));

  fake.respond("GET", "/api/v1/dictionaries", summaries);
  fake.respond("POST", "/api/v1/dictionaries", ({ body }: { body: { name: string; description: string } }) => {
    const created = { id: nextId++, name: body.name, description: body.description, entries: [] };
    stored.push(created);
    route(created.id);
    return created;
  });

  function route(id: number) {
    const path = `/api/v1/dictionaries/${id}`;
    fake.respond("GET", path, () => find(path));
    fake.respond("PUT", path, ({ body }: { body: { name: string; description: string } }) => Object.assign(find(path), body));
    fake.respond("DELETE", path, () => {
      stored.splice(stored.indexOf(find(path)), 1);
      return null;
    });
    fake.respond("POST", `${path}/entries`, ({ body }: { body: { term: string } }) => {
      const entry = { id: nextId++, term: body.term };
      find(path).entries.push(entry);
      routeEntry(path, entry);
      return entry;
    });
    for (const entry of find(path).entries) routeEntry(path, entry);
  }

  function routeEntry(path: string, entry: { id: number; term: string }) {
    fake.respond("DELETE", `${path}/entries/${entry.id}`, () => {
      const { entries } = find(path);
      entries.splice(entries.indexOf(entry), 1);
      return null;
    });
  }
  for (const dictionary of stored) route(dictionary.id);

  // The calls that change something, as the service received them.
  const changes = () => fake.calls.filter((call) => call.method !== "GET").map(({ method, path, body }) => ({ method, path, body }));
  return { ...fake, stored, changes };
}
