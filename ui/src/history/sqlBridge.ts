// The SQL database service as the history uses it; the native wrappers in ../native/services
// have this shape, and tests put a double or a real SQLite behind it.
import type { SqlRow, SqlValue } from "../native/services";

export type { SqlRow, SqlValue };

export interface SqlBridge {
  // Opens the database; answers the path that later statements name.
  load(db: string): Promise<string>;
  // Answers [rows affected, last inserted row id].
  execute(db: string, query: string, values?: SqlValue[]): Promise<[number, number]>;
  select<Row extends SqlRow = SqlRow>(db: string, query: string, values?: SqlValue[]): Promise<Row[]>;
}
