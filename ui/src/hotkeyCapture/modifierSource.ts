// One source's account of the modifier keys during a capture: the page's own key events, or the
// keyboard hook's reports. Each source is complete and in order on its own, but the two travel
// separately, and either may run ahead of the other by a whole chord; the press and release
// counts tell which of them has already seen a given press.
export class ModifierSource {
  readonly held = new Set<string>();
  // An ordinary key went down while this source's modifiers were held.
  keyInChord = false;
  private readonly pressCounts = new Map<string, number>();
  private readonly releaseCounts = new Map<string, number>();

  presses(code: string): number {
    return this.pressCounts.get(code) ?? 0;
  }

  releases(code: string): number {
    return this.releaseCounts.get(code) ?? 0;
  }

  // A press edge: the first of a chord's modifiers starts the chord afresh.
  press(code: string): void {
    if (this.held.size === 0) this.keyInChord = false;
    this.held.add(code);
    this.pressCounts.set(code, this.presses(code) + 1);
  }

  release(code: string): void {
    this.held.delete(code);
    this.releaseCounts.set(code, this.releases(code) + 1);
  }

  reset(): void {
    this.held.clear();
    this.keyInChord = false;
    this.pressCounts.clear();
    this.releaseCounts.clear();
  }
}
