// One hotkey control's capture: the next key combination pressed becomes the control's
// trigger, saved through the settings model. Keys arrive from the web view (key events) and
// from the keyboard hook (modifier reports); a press seen by both counts once. Only what the
// user pressed is saved: modifiers held for a key are never taken for a modifier pressed
// alone, whether the page refused that key or never saw it because another program took it.
import type { RecordingTrigger, Settings } from "../settings/schema";
import {
  inTableOrder,
  modifierOfCode,
  modifierOfKind,
  type ModifierKey,
  primaryKeyOfCode,
  shownModifierName,
} from "./keys";
import { ModifierSource } from "./modifierSource";
import { bindingsConflict, type TriggerBinding } from "./triggerConflict";

export type CaptureErrorKey =
  | "unsupportedShortcutKey"
  | "modifierKeyRequired"
  | "enhancementModeHotkeyConflict"
  | "recordingHotkeyConflict"
  | "shortcutRegistrationFailed";

export interface HotkeyCaptureState {
  capturing: boolean;
  // Shown while idle; "" means nothing is set.
  value: string;
  preview: string | null;
  error: CaptureErrorKey | null;
  pending: RecordingTrigger | null;
}

export interface HotkeyFields {
  trigger: "recordingTrigger" | "formattedDictationTrigger";
  shortcut: "hotkey" | "formattedDictationHotkey";
}

export const FAITHFUL_FIELDS: HotkeyFields = { trigger: "recordingTrigger", shortcut: "hotkey" };
export const FORMATTED_FIELDS: HotkeyFields = {
  trigger: "formattedDictationTrigger",
  shortcut: "formattedDictationHotkey",
};

export interface HotkeyCaptureOptions {
  fields: HotkeyFields;
  windows: boolean;
  initial: TriggerBinding;
  updateSettings: (partial: Partial<Settings>) => Promise<boolean>;
  ensureModifierListener: () => Promise<unknown>;
  // Releases the triggers' key grabs and silences them while a capture runs, so that the
  // capture sees every key the user presses and no key starts a dictation; takes them back
  // when it ends. Each change is sent in order, before any save the capture makes.
  suspendTriggers: (suspended: boolean) => Promise<unknown>;
  // The other control's trigger, which this one may not take.
  reserved?: ReservedTrigger;
  onCaptureStart?: () => void;
}

export interface ReservedTrigger {
  // Read afresh at each use.
  binding: () => TriggerBinding;
  // What a candidate that this trigger also answers shows.
  conflictError: CaptureErrorKey;
}

// The key events a capture reads; DOM KeyboardEvents fit.
export interface CaptureKeyEvent {
  code: string;
  repeat: boolean;
  preventDefault(): void;
  stopPropagation(): void;
}

const SHORTCUT_JOIN = "+";
const DISPLAY_JOIN = " + ";
// How long a modifier released in the page waits for the keyboard hook's account of it, when
// the hook runs but has not seen that press yet (it never sees synthetic keys).
export const HOOK_SETTLE_MS = 300;

export class HotkeyCapture {
  private state: HotkeyCaptureState;
  private current: TriggerBinding;
  private readonly page = new ModifierSource();
  private readonly hook = new ModifierSource();
  // Modifiers held in the page when it lost the focus: it will not see them come up, so the
  // hook's release counts for them.
  private readonly pageBlind = new Set<string>();
  // The hook answered: it reports every physical key, those sent to other programs included.
  private hookLive = false;
  private awaitingHook: { code: string; timer: ReturnType<typeof setTimeout> } | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly options: HotkeyCaptureOptions) {
    this.current = options.initial;
    this.state = { capturing: false, value: this.valueOf(options.initial), preview: null, error: null, pending: null };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): HotkeyCaptureState => this.state;

  canClear(): boolean {
    return this.current.kind !== "none" && !this.state.capturing;
  }

  // The settings changed (a save, a load, another window): the idle value follows them.
  setCurrent(binding: TriggerBinding): void {
    if (binding.kind === this.current.kind && binding.shortcut === this.current.shortcut) return;
    this.current = binding;
    if (!this.state.capturing) this.update({ value: this.valueOf(binding) });
  }

  startCapture(): void {
    this.options.onCaptureStart?.();
    this.clearHeld();
    this.update({ capturing: true, pending: null, error: null, preview: null });
    this.options.ensureModifierListener().then(
      () => {
        this.hookLive = true;
      },
      () => {
        // Without the hook the web view's own key events still drive the capture.
      },
    );
  }

  // Another control started, or the page that owns the control is leaving.
  cancelCapture(): void {
    if (!this.state.capturing) return;
    this.clearHeld();
    this.update({ capturing: false, preview: null, error: null });
  }

  handleKeyDown(event: CaptureKeyEvent): void {
    if (!this.state.capturing || event.repeat) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.code === "Escape") {
      this.clearHeld();
      const kind = this.current.kind as RecordingTrigger;
      this.update({
        capturing: false,
        error: null,
        preview: null,
        value: this.valueOf(this.current),
        // A modifier trigger is saved again unchanged, so the native side holds it for sure.
        pending: modifierOfKind(kind) ? kind : null,
      });
      this.saveIfPending();
      return;
    }
    if (modifierOfCode(event.code)) {
      if (!this.page.held.has(event.code)) this.modifierDown(this.page, this.hook, event.code);
      return;
    }
    if (this.page.held.size > 0) this.page.keyInChord = true;
    const key = primaryKeyOfCode(event.code);
    if (!key) {
      this.update({ error: "unsupportedShortcutKey" });
      return;
    }
    const held = inTableOrder(this.heldCodes());
    if (held.length === 0) {
      this.update({ error: "modifierKeyRequired" });
      return;
    }
    const text = [...held.map((modifier) => modifier.name), key.token].join(SHORTCUT_JOIN);
    const conflict = this.conflictWithReserved({ kind: "shortcut", shortcut: text });
    if (conflict) {
      this.update({ error: conflict });
      return;
    }
    const display = [...held.map((modifier) => this.shown(modifier)), key.shown].join(DISPLAY_JOIN);
    this.clearHeld();
    this.update({ capturing: false, pending: "shortcut", value: text, preview: display, error: null });
    this.saveIfPending();
  }

  handleKeyUp(event: Pick<CaptureKeyEvent, "code">): void {
    if (!this.state.capturing || !this.page.held.has(event.code)) return;
    this.pageModifierUp(event.code);
  }

  // The page will not see the releases of the keys held now: the hook's reports count for them.
  pageLostFocus(): void {
    for (const code of this.page.held) this.pageBlind.add(code);
  }

  // The keyboard hook's report of a modifier press, repeat or release; a release tells whether
  // an ordinary key went down while modifiers were held.
  handleModifierReport(report: { code?: unknown; active?: unknown; withKey?: unknown }): void {
    if (!this.state.capturing || typeof report.code !== "string" || !modifierOfCode(report.code)) return;
    this.hookLive = true;
    const { code } = report;
    if (report.active === true) {
      if (!this.hook.held.has(code)) this.modifierDown(this.hook, this.page, code);
    } else if (report.active === false) {
      if (this.hook.held.has(code)) this.hookModifierUp(code, report.withKey === true);
      else if (this.pageBlind.has(code)) this.pageModifierUp(code, { hookReleased: true });
    }
  }

  async clear(): Promise<void> {
    this.clearHeld();
    this.update({ capturing: false, preview: null, pending: null });
    let saved = false;
    try {
      saved = await this.options.updateSettings({ [this.options.fields.trigger]: "none" });
    } catch (error) {
      console.warn("Failed to clear the recording trigger", error);
    }
    if (saved) this.update({ value: "", error: null });
    else this.update({ value: this.valueOf(this.current), error: "shortcutRegistrationFailed" });
  }

  private clearHeld(): void {
    this.page.reset();
    this.hook.reset();
    this.pageBlind.clear();
    this.stopAwaitingHook();
  }

  // Every modifier held by either source.
  private heldCodes(): Set<string> {
    return new Set([...this.page.held, ...this.hook.held]);
  }

  private modifierDown(source: ModifierSource, other: ModifierSource, code: string): void {
    // The other source saw this press already and the capture went on from there (a refused
    // chord keeps its reason on show).
    const replay = source.presses(code) < other.presses(code);
    source.press(code);
    this.update({ ...this.heldPreview(), ...(replay ? {} : { error: null }) });
  }

  private pageModifierUp(code: string, { hookReleased = false } = {}): void {
    const wasAlone = this.page.held.size === 1;
    this.page.release(code);
    this.pageBlind.delete(code);
    if (!wasAlone) {
      this.update(this.heldPreview());
      return;
    }
    if (hookReleased || !this.hookLive) {
      this.chordEnded(code, this.page.keyInChord);
      return;
    }
    // The hook also saw any key that went to another program: its release decides. It has
    // given it already when it ran ahead, and gives it shortly when it is still to report it.
    if (this.hook.releases(code) < this.page.presses(code) && !this.hook.held.has(code)) {
      this.awaitHook(code, this.page.keyInChord);
    }
    this.update(this.heldPreview());
  }

  private hookModifierUp(code: string, withKey: boolean): void {
    const wasAlone = this.hook.held.size === 1;
    this.hook.release(code);
    if (this.awaitingHook?.code === code) this.stopAwaitingHook();
    if (this.pageBlind.has(code)) {
      this.page.release(code);
      this.pageBlind.delete(code);
    }
    if (wasAlone) this.chordEnded(code, withKey);
    else this.update(this.heldPreview());
  }

  // The hook has not seen this press: synthetic keys never reach it. Past the wait, the
  // page's account stands.
  private awaitHook(code: string, keyInChord: boolean): void {
    this.stopAwaitingHook();
    const timer = setTimeout(() => {
      this.awaitingHook = null;
      if (this.state.capturing) this.chordEnded(code, keyInChord);
    }, HOOK_SETTLE_MS);
    this.awaitingHook = { code, timer };
  }

  private stopAwaitingHook(): void {
    if (this.awaitingHook) clearTimeout(this.awaitingHook.timer);
    this.awaitingHook = null;
  }

  // The last modifier of a chord came up. Alone, it is the new trigger; held for a key, it is
  // nothing: a key the page saw has its own answer shown already, and one it never saw went to
  // another program, which holds that combination.
  private chordEnded(code: string, keyInChord: boolean): void {
    const modifier = modifierOfCode(code) as ModifierKey;
    if (keyInChord) {
      this.update({ ...this.heldPreview(), error: this.state.error ?? "shortcutRegistrationFailed" });
      return;
    }
    const conflict = this.conflictWithReserved({ kind: modifier.kind, shortcut: "" });
    if (conflict) {
      this.update({ ...this.heldPreview(), error: conflict });
      return;
    }
    this.clearHeld();
    const name = this.shown(modifier);
    this.update({ capturing: false, pending: modifier.kind, value: name, preview: name, error: null });
    this.saveIfPending();
  }

  // The preview and the pending kind of the modifiers held now.
  private heldPreview(): Pick<HotkeyCaptureState, "preview" | "pending"> {
    const held = inTableOrder(this.heldCodes());
    const [single] = held;
    if (single && held.length === 1) return { preview: this.shown(single), pending: single.kind };
    return { preview: held.length > 0 ? this.shownList(held) : null, pending: null };
  }

  private saveIfPending(): void {
    const pending = this.state.pending;
    if (pending === null) return;
    void this.save(pending);
  }

  private async save(pending: RecordingTrigger): Promise<void> {
    const { fields } = this.options;
    let saved = false;
    try {
      if (pending !== "shortcut") {
        saved = await this.options.updateSettings({ [fields.trigger]: pending });
      } else {
        const text = this.state.value.trim();
        if (text !== "") {
          const change: Partial<Settings> = { [fields.shortcut]: text };
          if (this.current.kind !== "shortcut") change[fields.trigger] = "shortcut";
          saved = await this.options.updateSettings(change);
        }
      }
    } catch (error) {
      console.warn("Failed to save recording trigger", error);
    }
    if (saved) this.update({ pending: null, error: null });
    else this.update({ pending: null, value: this.valueOf(this.current), error: "shortcutRegistrationFailed" });
  }

  // The error to show when the other control's trigger answers the candidate too.
  private conflictWithReserved(candidate: TriggerBinding): CaptureErrorKey | null {
    const reserved = this.options.reserved;
    if (!reserved) return null;
    return bindingsConflict(candidate, reserved.binding()) ? reserved.conflictError : null;
  }

  private valueOf(binding: TriggerBinding): string {
    if (binding.kind === "none") return "";
    if (binding.kind === "shortcut") return binding.shortcut;
    const modifier = modifierOfKind(binding.kind);
    return modifier ? this.shown(modifier) : binding.kind;
  }

  private shown(modifier: ModifierKey): string {
    return shownModifierName(modifier, this.options.windows);
  }

  private shownList(held: ModifierKey[]): string {
    return held.map((modifier) => this.shown(modifier)).join(DISPLAY_JOIN);
  }

  private update(change: Partial<HotkeyCaptureState>): void {
    const wasCapturing = this.state.capturing;
    this.state = { ...this.state, ...change };
    if (this.state.capturing !== wasCapturing) {
      if (!this.state.capturing) this.stopAwaitingHook();
      this.options.suspendTriggers(this.state.capturing).catch((error: unknown) => {
        console.warn("Failed to switch the recording triggers for the capture", error);
      });
    }
    for (const listener of this.listeners) listener();
  }
}
