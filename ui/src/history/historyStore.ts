// The local history of finished dictations: one row per entry in the history database and
// one WAV per entry kept by the native side. Expired entries and their audio go before
// every listing and insertion; nothing here leaves the machine.
import { HISTORY_DATABASE } from "../settings/storageKeys";
import { type DictationAudio, nativeDictationAudio } from "./dictationAudio";
import {
  CREATE_HISTORY_TABLE,
  CREATE_OWNER_TABLE,
  DELETE_ALL,
  DELETE_ENTRY,
  DELETE_EXPIRED,
  INSERT_ENTRY,
  LIST_ENTRIES,
  LIST_ENTRIES_AFTER,
  LIST_NEWEST_ENTRIES,
  SELECT_ALL_IDS,
  SELECT_EXPIRED_IDS,
  SELECT_OWNER,
  SET_OWNER,
  UPDATE_FEEDBACK,
} from "./historySql";
import { failureReason, HistoryEntryNotSavedError } from "./historyWriteError";
import { readRetentionHours } from "./retention";
import type { SqlBridge } from "./sqlBridge";

export interface HistoryEntry {
  id: string;
  text: string;
  createdAt: string;
  feedback: string | null;
  feedbackUpdatedAt: string | null;
  // Whether an audio file is kept for the entry; null where nobody has asked yet. The listing
  // leaves it so: one native lookup per row made a long history slow to open, and only the
  // feedback needs to know, for the one entry it sends.
  hasAudio: boolean | null;
}

// What a change notice says changed, so that a listener showing the entries can follow it
// without listing them all again.
export type HistoryChange =
  | { kind: "added"; entry: HistoryEntry }
  | { kind: "feedback"; id: string; feedback: string; feedbackUpdatedAt: string }
  | { kind: "deleted"; id: string }
  // Every entry is gone.
  | { kind: "cleared" };

export interface ListOptions {
  retentionHours?: number;
  referenceTime?: Date;
  // Handed the newest entries as soon as they are read, before the rest: a month of history is
  // thousands of rows, whose one read through the bridge takes a few hundred milliseconds, while
  // the first screen needs a few dozen.
  newest?: { count: number; shown: (entries: HistoryEntry[]) => void };
}

export interface InsertOptions {
  retentionHours?: number;
  createdAt?: Date | string;
  // The raw recording file; preferred over the bytes.
  audioSourcePath?: string;
  // The audio that was uploaded for batch transcription.
  audioBytes?: ArrayLike<number>;
}

export interface HistoryStore {
  listEntries(options?: ListOptions): Promise<HistoryEntry[]>;
  // Answers the stored entry, or null when nothing was stored (empty text, history off,
  // no database).
  insertEntry(text: string, options?: InsertOptions): Promise<HistoryEntry | null>;
  saveFeedback(id: string, text: string, at?: Date): Promise<void>;
  deleteEntry(id: string): Promise<void>;
  // Every row and every entry's audio; sign-out runs it.
  clearAllHistory(): Promise<void>;
  // Makes the history the account's before it is signed in: another account's history goes,
  // rows and audio, as at sign-out, and the same account's stays. A history whose account is
  // not known is erased too, unless `adoptUnowned`.
  claimFor(accountId: string, options: { adoptUnowned: boolean }): Promise<void>;
  onHistoryChanged(listener: (change: HistoryChange) => void): () => void;
}

export interface HistoryStoreOptions {
  audio?: DictationAudio;
  retentionHours?: () => number;
  now?: () => Date;
  newId?: () => string;
}

type HistoryRow = {
  id: string;
  text: string;
  created_at: string;
  feedback: string | null;
  feedback_updated_at: string | null;
};

const HOUR_MS = 3_600_000;

const entryOf = (row: HistoryRow): HistoryEntry => ({
  id: row.id,
  text: row.text,
  createdAt: row.created_at,
  feedback: row.feedback ?? null,
  feedbackUpdatedAt: row.feedback_updated_at ?? null,
  hasAudio: null,
});

function entryTime(value: Date | string | undefined, now: () => Date): Date {
  const time = value instanceof Date ? value : typeof value === "string" && value.trim() ? new Date(value) : now();
  // A time that is no time would purge at random and could not be ordered.
  if (Number.isNaN(time.getTime())) throw new Error(`Invalid history entry time: ${String(value)}`);
  return time;
}

export function createHistoryStore(sql: SqlBridge, options: HistoryStoreOptions = {}): HistoryStore {
  const audio = options.audio ?? nativeDictationAudio;
  const storedRetention = options.retentionHours ?? (() => readRetentionHours());
  const now = options.now ?? (() => new Date());
  const newId = options.newId ?? (() => crypto.randomUUID());
  const listeners = new Set<(change: HistoryChange) => void>();
  // Opened by the first operation that needs it; null for good when it could not be opened.
  let database: Promise<string | null> | null = null;

  function open(): Promise<string | null> {
    database ??= (async () => {
      try {
        const path = await sql.load(HISTORY_DATABASE);
        await sql.execute(path, CREATE_HISTORY_TABLE);
        return path;
      } catch (error) {
        console.warn("History storage is unavailable", error);
        return null;
      }
    })();
    return database;
  }

  function notify(change: HistoryChange): void {
    for (const listener of [...listeners]) {
      try {
        listener(change);
      } catch (error) {
        console.warn("A history change listener failed", error);
      }
    }
  }

  // Audio that cannot be removed stays on disk; its row is gone regardless.
  async function removeAudio(ids: string[]): Promise<void> {
    await Promise.all(
      ids.map((id) =>
        audio.remove(id).catch((error: unknown) => console.warn("History audio cleanup failed", id, error)),
      ),
    );
  }

  async function removeRows(db: string, selectIds: string, deleteRows: string, values: string[]): Promise<void> {
    const rows = await sql.select<{ id: string }>(db, selectIds, values);
    await sql.execute(db, deleteRows, values);
    await removeAudio(rows.map((row) => row.id));
  }

  async function purge(hours: number, reference: Date): Promise<void> {
    const db = await open();
    if (db === null) return;
    if (hours === 0) {
      await removeRows(db, SELECT_ALL_IDS, DELETE_ALL, []);
      return;
    }
    const cutOff = new Date(reference.getTime() - hours * HOUR_MS).toISOString();
    await removeRows(db, SELECT_EXPIRED_IDS, DELETE_EXPIRED, [cutOff]);
  }

  return {
    async listEntries({ retentionHours, referenceTime, newest } = {}) {
      const hours = retentionHours ?? storedRetention();
      await purge(hours, referenceTime ?? now());
      if (hours === 0) return [];
      const db = await open();
      if (db === null) return [];
      if (!newest) return (await sql.select<HistoryRow>(db, LIST_ENTRIES)).map(entryOf);
      const first = (await sql.select<HistoryRow>(db, LIST_NEWEST_ENTRIES, [newest.count])).map(entryOf);
      const last = first.at(-1);
      if (!last || first.length < newest.count) return first;
      newest.shown(first);
      const rest = await sql.select<HistoryRow>(db, LIST_ENTRIES_AFTER, [last.createdAt, last.createdAt, last.id]);
      return [...first, ...rest.map(entryOf)];
    },

    async insertEntry(text, { retentionHours, createdAt, audioSourcePath, audioBytes } = {}) {
      const trimmed = text.trim();
      const hours = retentionHours ?? storedRetention();
      const time = entryTime(createdAt, now);
      let entry: HistoryEntry;
      // Up to the row, a failure means the text is not in the history.
      try {
        await purge(hours, time);
        if (!trimmed || hours === 0) return null;
        const db = await open();
        if (db === null) throw new HistoryEntryNotSavedError("History storage is unavailable");
        entry = { id: newId(), text: trimmed, createdAt: time.toISOString(), feedback: null, feedbackUpdatedAt: null, hasAudio: false };
        await sql.execute(db, INSERT_ENTRY, [entry.id, entry.text, entry.createdAt]);
      } catch (error) {
        throw error instanceof HistoryEntryNotSavedError ? error : new HistoryEntryNotSavedError(failureReason(error));
      }
      // A failing audio command fails the call; the row stays, without audio.
      if (audioSourcePath) {
        await audio.persist(entry.id, audioSourcePath);
        entry.hasAudio = true;
      } else if (audioBytes && audioBytes.length > 0) {
        await audio.write(entry.id, audioBytes);
        entry.hasAudio = true;
      }
      notify({ kind: "added", entry: { ...entry } });
      return entry;
    },

    async saveFeedback(id, text, at = now()) {
      const feedback = text.trim();
      if (!feedback) return;
      const db = await open();
      if (db === null) return;
      const feedbackUpdatedAt = at.toISOString();
      await sql.execute(db, UPDATE_FEEDBACK, [feedback, feedbackUpdatedAt, id]);
      notify({ kind: "feedback", id, feedback, feedbackUpdatedAt });
    },

    async deleteEntry(id) {
      const db = await open();
      if (db === null) return;
      await sql.execute(db, DELETE_ENTRY, [id]);
      await audio.remove(id);
      notify({ kind: "deleted", id });
    },

    async clearAllHistory() {
      const db = await open();
      if (db === null) return;
      await removeRows(db, SELECT_ALL_IDS, DELETE_ALL, []);
      notify({ kind: "cleared" });
    },

    // The account is kept in the database itself, beside the rows it owns: they are made,
    // kept aside when damaged and removed together, so the two can never disagree (a marker
    // elsewhere could outlive a replaced database, or be lost while the rows stay). The erase
    // comes first: should it fail half-way, the old owner stays and the next sign-in erases again.
    async claimFor(accountId, { adoptUnowned }) {
      const db = await open();
      if (db === null) return;
      await sql.execute(db, CREATE_OWNER_TABLE);
      const [owner] = await sql.select<{ account_id: string }>(db, SELECT_OWNER);
      if (owner?.account_id === accountId) return;
      if (owner || !adoptUnowned) {
        await removeRows(db, SELECT_ALL_IDS, DELETE_ALL, []);
        notify({ kind: "cleared" });
      }
      await sql.execute(db, SET_OWNER, [accountId]);
    },

    onHistoryChanged(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
