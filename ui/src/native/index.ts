export { BRIDGE_UNAVAILABLE, invoke, listen } from "./bridge";
export type { CommandArgs, NativeEvent, Unlisten } from "./bridge";
export { app, appWindow, processControl, sql, store } from "./services";
export type { LogicalSize, SqlRow, SqlValue, StoreId } from "./services";
