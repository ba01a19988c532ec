// A value that pages and the dictation controller read as one immutable snapshot and watch
// for changes (the shape React's external-store hook expects).
export interface Readable<S> {
  getSnapshot(): S;
  subscribe(listener: () => void): () => void;
}

export interface SnapshotStore<S> extends Readable<S> {
  update(patch: Partial<S>): void;
}

export function createSnapshotStore<S extends object>(initial: S): SnapshotStore<S> {
  let snapshot = initial;
  const listeners = new Set<() => void>();
  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update(patch) {
      snapshot = { ...snapshot, ...patch };
      for (const listener of [...listeners]) listener();
    },
  };
}
