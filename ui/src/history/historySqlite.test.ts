// The history's statements on a real SQLite, as users run them: the schema, the purge
// boundary and the order of the listing.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import Database from "better-sqlite3";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { DictationAudio } from "./dictationAudio";
import { createHistoryStore } from "./historyStore";
import type { SqlBridge, SqlRow, SqlValue } from "./sqlBridge";

// The SQL service's contract over one database file: values bound in order, rows as objects.
function sqliteBridge(file: string, opened: Database.Database[]): SqlBridge {
  const databases = new Map<string, Database.Database>();
  const database = (db: string) => {
    const found = databases.get(db);
    if (!found) throw new Error(`database ${db} is not loaded`);
    return found;
  };
  return {
    async load(db) {
      if (!databases.has(db)) {
        const handle = new Database(file);
        opened.push(handle);
        databases.set(db, handle);
      }
      return db;
    },
    async execute(db, query, values: SqlValue[] = []) {
      const result = database(db).prepare(query).run(...values);
      return [result.changes, Number(result.lastInsertRowid)];
    },
    async select<Row extends SqlRow = SqlRow>(db: string, query: string, values: SqlValue[] = []) {
      return database(db).prepare(query).all(...values) as Row[];
    },
  };
}

const noAudio: DictationAudio = {
  read: async () => null,
  persist: async () => undefined,
  write: async () => undefined,
  remove: async () => undefined,
};

const NOW = new Date("2026-05-10T12:00:00.000Z");
const HOUR = 3_600_000;
const at = (msBefore: number) => new Date(NOW.getTime() - msBefore);

describe("history on a real SQLite database", () => {
  let folder: string;
  let file: string;
  let opened: Database.Database[];

  beforeEach(() => {
    folder = mkdtempSync(join(tmpdir(), "zarn-history-"));
    file = join(folder, "zarn-history.db");
    opened = [];
  });
  afterEach(() => {
    for (const handle of opened) handle.close();
    rmSync(folder, { recursive: true, force: true });
  });

  function openStore() {
    let ids = 0;
    return createHistoryStore(sqliteBridge(file, opened), {
      audio: noAudio,
      now: () => NOW,
      newId: () => `id-${opened.length}-${++ids}`,
    });
  }

  it("creates the table with its columns, once, and keeps rows across openings", async () => {
    await openStore().insertEntry("first", { createdAt: NOW });
    await openStore().insertEntry("second", { createdAt: NOW });
    const check = new Database(file, { readonly: true });
    opened.push(check);
    const columns = check.prepare("PRAGMA table_info(transcription_history)").all();
    expect(columns).toEqual([
      expect.objectContaining({ name: "id", type: "TEXT", notnull: 1, pk: 1 }),
      expect.objectContaining({ name: "text", type: "TEXT", notnull: 1, pk: 0 }),
      expect.objectContaining({ name: "created_at", type: "TEXT", notnull: 1, pk: 0 }),
      expect.objectContaining({ name: "feedback", type: "TEXT", notnull: 0, pk: 0 }),
      expect.objectContaining({ name: "feedback_updated_at", type: "TEXT", notnull: 0, pk: 0 }),
    ]);
    expect(check.prepare("SELECT text FROM transcription_history ORDER BY text").all()).toEqual([
      { text: "first" },
      { text: "second" },
    ]);
  });

  it("purges strictly before the cut-off and lists newest first, to the millisecond", async () => {
    const store = openStore();
    const ages = [24 * HOUR, 25 * HOUR, 1, 24 * HOUR + 1, 0, 1000, 999];
    // Inserted out of order; the thirty-day retention keeps all of them for now.
    for (const age of ages) await store.insertEntry(`age ${age}`, { createdAt: at(age), retentionHours: 720 });
    expect(await store.listEntries({ retentionHours: 720, referenceTime: NOW })).toHaveLength(ages.length);

    const listed = await store.listEntries({ retentionHours: 24, referenceTime: NOW });
    expect(listed.map((entry) => entry.text)).toEqual([
      "age 0",
      "age 1",
      "age 999",
      "age 1000",
      `age ${24 * HOUR}`,
    ]);
    expect(listed.at(-1)?.createdAt).toBe("2026-05-09T12:00:00.000Z");
  });

  it("remembers whose history it is across openings: the same account keeps it, another finds none", async () => {
    const first = openStore();
    await first.claimFor("1", { adoptUnowned: false });
    await first.insertEntry("the first account's", { createdAt: at(HOUR) });
    const again = openStore();
    await again.claimFor("1", { adoptUnowned: false });
    expect((await again.listEntries()).map((entry) => entry.text)).toEqual(["the first account's"]);

    const other = openStore();
    await other.claimFor("2", { adoptUnowned: true });
    expect(await other.listEntries()).toEqual([]);
    await other.insertEntry("the second account's", { createdAt: at(HOUR) });
    const check = new Database(file, { readonly: true });
    opened.push(check);
    expect(check.prepare("SELECT slot, account_id FROM history_owner").all()).toEqual([{ slot: 1, account_id: "2" }]);
    expect(check.prepare("SELECT text FROM transcription_history").all()).toEqual([{ text: "the second account's" }]);
  });

  it.each([1, 3, 4, 8])("lists the newest %j first and then the rest, each row once in time order, ties included", async (count) => {
    const store = openStore();
    // Three entries share one time, in the middle of the list.
    const ages = [0, HOUR, 2 * HOUR, 2 * HOUR, 2 * HOUR, 3 * HOUR, 4 * HOUR];
    for (const age of ages) await store.insertEntry(`age ${age}`, { createdAt: at(age), retentionHours: 720 });
    const whole = await store.listEntries({ retentionHours: 720 });
    const firsts: string[][] = [];
    const listed = await store.listEntries({ retentionHours: 720, newest: { count, shown: (first) => firsts.push(first.map(({ id }) => id)) } });
    expect(new Set(listed.map(({ id }) => id))).toEqual(new Set(whole.map(({ id }) => id)));
    expect(listed).toHaveLength(ages.length);
    expect(listed.map(({ createdAt }) => createdAt)).toEqual(whole.map(({ createdAt }) => createdAt));
    // A list no longer than the first read comes in one.
    expect(firsts).toEqual(count < ages.length ? [listed.slice(0, count).map(({ id }) => id)] : []);
  });

  it("stores feedback, deletes one entry and clears the rest", async () => {
    const store = openStore();
    const kept = await store.insertEntry("kept", { createdAt: at(HOUR) });
    const gone = await store.insertEntry("gone", { createdAt: at(2 * HOUR) });
    await store.saveFeedback(kept!.id, "  a note ", new Date("2026-05-10T12:05:00.000Z"));
    await store.deleteEntry(gone!.id);
    expect(await store.listEntries()).toEqual([
      {
        id: kept!.id,
        text: "kept",
        createdAt: at(HOUR).toISOString(),
        feedback: "a note",
        feedbackUpdatedAt: "2026-05-10T12:05:00.000Z",
        hasAudio: null,
      },
    ]);
    await store.clearAllHistory();
    expect(await store.listEntries()).toEqual([]);
  });
});
