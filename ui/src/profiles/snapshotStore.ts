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

// The enabled flag of a holder: each side runs only on a real change.
export interface EnabledSwitch {
  isOn(): boolean;
  set(next: boolean): void;
}

export function createEnabledSwitch(turnOn: () => void, turnOff: () => void): EnabledSwitch {
  let on = false;
  return {
    isOn: () => on,
    set(next) {
      if (next === on) return;
      on = next;
      if (on) turnOn();
      else turnOff();
    },
  };
}
