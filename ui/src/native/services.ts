// Typed wrappers for the framework services the pages use. The bridge checks each
// "plugin:<service>|<command>" name against the calling window's permissions.
import { invoke } from "./bridge";

export type SqlValue = string | number | boolean | null;
export type SqlRow = Record<string, unknown>;

export const sql = {
  // Opens (creating when needed) a database such as "sqlite:zarn-history.db".
  load: (db: string) => invoke<string>("plugin:sql|load", { db }),
  // Runs a statement with bound values; answers [rows affected, last inserted row id].
  execute: (db: string, query: string, values: SqlValue[] = []) =>
    invoke<[number, number]>("plugin:sql|execute", { db, query, values }),
  select: <Row extends SqlRow = SqlRow>(db: string, query: string, values: SqlValue[] = []) =>
    invoke<Row[]>("plugin:sql|select", { db, query, values }),
  close: (db?: string) => invoke<boolean>("plugin:sql|close", db === undefined ? {} : { db }),
};

// A store file is opened by name and then addressed by the resource id that load answers.
export type StoreId = number;

export const store = {
  load: (path: string) => invoke<StoreId>("plugin:store|load", { path }),
  // Answers [value, whether the key exists].
  get: <T>(rid: StoreId, key: string) => invoke<[T | null, boolean]>("plugin:store|get", { rid, key }),
  set: (rid: StoreId, key: string, value: unknown) =>
    invoke<null>("plugin:store|set", { rid, key, value }),
  delete: (rid: StoreId, key: string) => invoke<boolean>("plugin:store|delete", { rid, key }),
  save: (rid: StoreId) => invoke<null>("plugin:store|save", { rid }),
};

export const app = {
  version: () => invoke<string>("plugin:app|version"),
};

export interface LogicalSize {
  width: number;
  height: number;
}

// Acts on the calling page's own window.
export const appWindow = {
  // Resizes the window in logical pixels.
  setSize: (size: LogicalSize) => invoke<null>("plugin:window|set_size", { value: { Logical: size } }),
  // Moves the window with the pointer, for a page element that serves as a title bar.
  startDragging: () => invoke<null>("plugin:window|start_dragging"),
};

export const processControl = {
  restart: () => invoke<never>("plugin:process|restart"),
};
