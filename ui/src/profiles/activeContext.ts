// The active organisation context as the account module keeps it (one per web view). The
// holders here only read it, subscribe to its changes and set it.
import type { ActiveContextStore } from "../account/activeContext";

export type { ContextChangeReason, ContextListener as ContextChangeListener } from "../account/activeContext";
export { PERSONAL_CONTEXT as PERSONAL_CONTEXT_KEY } from "../account/activeContext";

export type ActiveContextSource = Pick<ActiveContextStore, "effectiveKey" | "hasStoredKey" | "set" | "subscribe">;
