// The native SQL service and dictation-audio commands behind the bridge double, for the
// history's statements only. Statements are recognised by their exact text, so a changed
// statement fails loudly instead of silently doing something else.
import { nativeDouble } from "../../test/nativeDouble";

export interface StoredRow {
  id: string;
  text: string;
  created_at: string;
  feedback: string | null;
  feedback_updated_at: string | null;
}

const EXACT = {
  create:
    "CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)",
  list: "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history ORDER BY created_at DESC",
  newest:
    "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history ORDER BY created_at DESC, id DESC LIMIT ?",
  after:
    "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history WHERE created_at < ? OR (created_at = ? AND id < ?) ORDER BY created_at DESC, id DESC",
  insert:
    "INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES (?, ?, ?, NULL, NULL)",
  feedback: "UPDATE transcription_history SET feedback = ?, feedback_updated_at = ? WHERE id = ?",
  deleteOne: "DELETE FROM transcription_history WHERE id = ?",
  deleteAll: "DELETE FROM transcription_history",
  allIds: "SELECT id FROM transcription_history",
  expiredIds: "SELECT id FROM transcription_history WHERE created_at < ?",
  deleteExpired: "DELETE FROM transcription_history WHERE created_at < ?",
  createOwner:
    "CREATE TABLE IF NOT EXISTS history_owner (slot INTEGER PRIMARY KEY NOT NULL CHECK (slot = 1), account_id TEXT NOT NULL)",
  owner: "SELECT account_id FROM history_owner WHERE slot = 1",
  setOwner: "INSERT OR REPLACE INTO history_owner (slot, account_id) VALUES (1, ?)",
};

export function installNativeHistory() {
  const rows: StoredRow[] = [];
  const audio = new Map<string, number[]>();
  const failing = new Set<string>();
  // The account the history belongs to, null while none is recorded.
  const owner = { account: null as string | null };

  const fail = (name: string) => {
    if (failing.has(name)) throw `${name} failed`;
  };
  const keep = (predicate: (row: StoredRow) => boolean) => {
    const kept = rows.filter(predicate);
    const removed = rows.length - kept.length;
    rows.splice(0, rows.length, ...kept);
    return removed;
  };

  nativeDouble.handle("plugin:sql|load", ({ db }) => {
    fail("load");
    return db;
  });
  nativeDouble.handle("plugin:sql|execute", ({ query, values = [] }) => {
    fail("execute");
    const [a, b, c] = values as string[];
    switch (query) {
      case EXACT.create:
      case EXACT.createOwner:
        return [0, 0];
      case EXACT.setOwner:
        owner.account = a!;
        return [1, 1];
      case EXACT.insert:
        rows.push({ id: a!, text: b!, created_at: c!, feedback: null, feedback_updated_at: null });
        return [1, rows.length];
      case EXACT.feedback:
        return [rows.filter((row) => row.id === c && Object.assign(row, { feedback: a, feedback_updated_at: b })).length, 0];
      case EXACT.deleteOne:
        return [keep((row) => row.id !== a), 0];
      case EXACT.deleteAll:
        return [keep(() => false), 0];
      case EXACT.deleteExpired:
        return [keep((row) => !(row.created_at < a!)), 0];
    }
    throw `unexpected statement: ${String(query)}`;
  });
  nativeDouble.handle("plugin:sql|select", ({ query, values = [] }) => {
    fail("select");
    const [cutOff] = values as string[];
    const byTimeAndId = () =>
      [...rows]
        // Ids compared as SQLite compares text: by their bytes.
        .sort((x, y) => y.created_at.localeCompare(x.created_at) || (x.id < y.id ? 1 : x.id > y.id ? -1 : 0))
        .map((row) => ({ ...row }));
    switch (query) {
      case EXACT.list:
        return [...rows].sort((x, y) => y.created_at.localeCompare(x.created_at)).map((row) => ({ ...row }));
      case EXACT.newest:
        return byTimeAndId().slice(0, (values as number[])[0]);
      case EXACT.after: {
        const [time, , id] = values as string[];
        return byTimeAndId().filter((row) => row.created_at < time! || (row.created_at === time && row.id < id!));
      }
      case EXACT.allIds:
        return rows.map(({ id }) => ({ id }));
      case EXACT.expiredIds:
        return rows.filter((row) => row.created_at < cutOff!).map(({ id }) => ({ id }));
      case EXACT.owner:
        return owner.account === null ? [] : [{ account_id: owner.account }];
    }
    throw `unexpected query: ${String(query)}`;
  });

  nativeDouble.handle("read_dictation_audio", ({ entryId }) => {
    fail("read_dictation_audio");
    return audio.get(entryId as string) ?? null;
  });
  nativeDouble.handle("persist_dictation_audio", ({ entryId }) => {
    fail("persist_dictation_audio");
    audio.set(entryId as string, [82, 73, 70, 70]);
  });
  nativeDouble.handle("write_dictation_audio", ({ entryId, audioBytes }) => {
    fail("write_dictation_audio");
    audio.set(entryId as string, audioBytes as number[]);
  });
  nativeDouble.handle("delete_dictation_audio", ({ entryId }) => {
    fail("delete_dictation_audio");
    audio.delete(entryId as string);
  });

  return {
    rows,
    audio,
    owner,
    // Makes a command (or "load", "execute", "select" of the SQL service) fail from now on.
    failing,
    seed(id: string, createdAt: string, withAudio = true) {
      rows.push({ id, text: `text ${id}`, created_at: createdAt, feedback: null, feedback_updated_at: null });
      if (withAudio) audio.set(id, [1, 2, 3]);
    },
  };
}
