// The active organisation context as the account module keeps it (one per web view). The
// holders here only read it, subscribe to its changes and set it.
export type ContextChangeReason = "set" | "adopt" | "clear";

export type ContextChangeListener = (key: string, reason: ContextChangeReason) => void;

export interface ActiveContextSource {
  // The stored key, else "personal".
  getEffectiveKey(): string;
  // Whether a key is stored at all; only then do requests carry one.
  hasStoredKey(): boolean;
  setKey(key: string, reason?: ContextChangeReason): void;
  subscribe(listener: ContextChangeListener): () => void;
}

export const PERSONAL_CONTEXT_KEY = "personal";
