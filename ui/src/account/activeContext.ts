// The active organisation context of this web view: held in memory and mirrored in
// localStorage, so that another start resumes it. Storage failures only lose the mirror.
import { storageKeys } from "../settings/storageKeys";
import { readStoredValue } from "../settings/storedValues";

export const PERSONAL_CONTEXT = "personal";

export type ContextChangeReason = "set" | "adopt" | "clear";
export type ContextListener = (key: string, reason: ContextChangeReason) => void;

// Every request carries the key as a header: a stored text that cannot be one (blanks, control
// characters, letters outside ASCII, or too long for a header) would fail them all.
export function isContextKey(text: string): boolean {
  return /^[\x21-\x7e]{1,128}$/.test(text);
}

function readStored(): string | null {
  return readStoredValue(storageKeys.activeOrganisationContext, (text) => (isContextKey(text) ? text : null));
}

function writeStored(key: string | null) {
  try {
    if (key === null) window.localStorage.removeItem(storageKeys.activeOrganisationContext);
    else window.localStorage.setItem(storageKeys.activeOrganisationContext, key);
  } catch {
    // The in-memory key still holds for this page.
  }
}

export interface ActiveContextStore {
  effectiveKey(): string;
  hasStoredKey(): boolean;
  set(key: string, reason?: ContextChangeReason): void;
  clear(options?: { notify?: boolean }): void;
  subscribe(listener: ContextListener): () => void;
}

export function createActiveContextStore(): ActiveContextStore {
  let memory: string | null = null;
  const listeners = new Set<ContextListener>();
  const notify = (key: string, reason: ContextChangeReason) => {
    for (const listener of [...listeners]) listener(key, reason);
  };
  const hasStoredKey = () => memory !== null || readStored() !== null;
  const effectiveKey = () => memory ?? readStored() ?? PERSONAL_CONTEXT;

  return {
    effectiveKey,
    hasStoredKey,
    set(key, reason = "set") {
      const wasStored = hasStoredKey();
      const before = effectiveKey();
      memory = key;
      writeStored(key);
      if (!(wasStored && before === key)) notify(key, reason);
    },
    clear({ notify: shouldNotify = true } = {}) {
      const wasStored = hasStoredKey();
      memory = null;
      writeStored(null);
      if (shouldNotify && wasStored) notify(PERSONAL_CONTEXT, "clear");
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// The one context of this web view, shared by every client and page.
export const activeContext = createActiveContextStore();
