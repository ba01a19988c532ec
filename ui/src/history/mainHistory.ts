// The main window's one history, over the native SQL service. The database opens on the
// first operation, so importing this costs nothing.
import { sql } from "../native/services";
import { createHistoryStore } from "./historyStore";

export const historyStore = createHistoryStore(sql);
