// Whoever must react to an update-required answer (the version gate) registers here; the
// main client's error hook hands every such answer to all of them.
import type { DesktopUpdateRequiredError } from "./errors";

type Listener = (error: DesktopUpdateRequiredError) => void;

const listeners = new Set<Listener>();

export function onDesktopUpdateRequired(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyDesktopUpdateRequired(error: DesktopUpdateRequiredError) {
  for (const listener of [...listeners]) {
    try {
      listener(error);
    } catch (failure) {
      console.error("update-required listener failed", failure);
    }
  }
}
