// A minimal external store for the plain-TypeScript state holders of the onboarding, in the
// shape React's useSyncExternalStore reads.
export class Observable<State> {
  private readonly listeners = new Set<() => void>();

  constructor(private state: State) {}

  readonly getState = (): State => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected update(changes: Partial<State>): void {
    this.state = { ...this.state, ...changes };
    this.changed();
  }

  // Hook for subclasses that keep derived side effects in step with the state.
  protected changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
