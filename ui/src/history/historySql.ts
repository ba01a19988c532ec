// Every statement the history sends, bound with "?" placeholders in order. All times are the
// fixed-width UTC form of a browser date's ISO string, so text order is time order.
export const CREATE_HISTORY_TABLE =
  "CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)";
export const LIST_ENTRIES =
  "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history ORDER BY created_at DESC";
// The same list in two reads, for a long history: its newest rows first (bound: how many), then
// every row after the last of them (bound: its time, its time again and its id). Ties of time
// are ordered by id in both, so the second read starts exactly where the first ended.
export const LIST_NEWEST_ENTRIES =
  "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history ORDER BY created_at DESC, id DESC LIMIT ?";
export const LIST_ENTRIES_AFTER =
  "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history WHERE created_at < ? OR (created_at = ? AND id < ?) ORDER BY created_at DESC, id DESC";
export const INSERT_ENTRY =
  "INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES (?, ?, ?, NULL, NULL)";
export const UPDATE_FEEDBACK = "UPDATE transcription_history SET feedback = ?, feedback_updated_at = ? WHERE id = ?";
export const DELETE_ENTRY = "DELETE FROM transcription_history WHERE id = ?";
export const DELETE_ALL = "DELETE FROM transcription_history";
export const SELECT_ALL_IDS = "SELECT id FROM transcription_history";
export const SELECT_EXPIRED_IDS = "SELECT id FROM transcription_history WHERE created_at < ?";
export const DELETE_EXPIRED = "DELETE FROM transcription_history WHERE created_at < ?";
// Whose history it is: one row naming the account whose dictations the table holds.
export const CREATE_OWNER_TABLE =
  "CREATE TABLE IF NOT EXISTS history_owner (slot INTEGER PRIMARY KEY NOT NULL CHECK (slot = 1), account_id TEXT NOT NULL)";
export const SELECT_OWNER = "SELECT account_id FROM history_owner WHERE slot = 1";
export const SET_OWNER = "INSERT OR REPLACE INTO history_owner (slot, account_id) VALUES (1, ?)";
