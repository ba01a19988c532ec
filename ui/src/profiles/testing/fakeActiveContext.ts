// The active organisation context as the account module behaves: "personal" until a key is
// stored, and subscribers told of every change of the stored key.
import type { ActiveContextSource, ContextChangeListener, ContextChangeReason } from "../activeContext";

export interface FakeActiveContext extends ActiveContextSource {
  changes: Array<[string, ContextChangeReason]>;
}

export function createFakeActiveContext(initialKey: string | null = null): FakeActiveContext {
  let stored = initialKey;
  const listeners = new Set<ContextChangeListener>();
  const changes: Array<[string, ContextChangeReason]> = [];
  return {
    changes,
    effectiveKey: () => stored ?? "personal",
    hasStoredKey: () => stored !== null,
    set(key, reason = "set") {
      const unchanged = stored === key;
      stored = key;
      if (unchanged) return;
      changes.push([key, reason]);
      for (const listener of [...listeners]) listener(key, reason);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
