// One hotkey control's capture: the next key combination pressed becomes the control's
// trigger, saved through the settings model. Keys arrive from the web view (key events) and
// from the keyboard hook (modifier reports); the held set makes a press seen twice harmless.
import type { RecordingTrigger, Settings } from "../settings/schema";
import {
  inTableOrder,
  modifierOfCode,
  modifierOfKind,
  type ModifierKey,
  primaryKeyOfCode,
  shownModifierName,
} from "./keys";
import { bindingsConflict, type TriggerBinding } from "./triggerConflict";

export type CaptureErrorKey =
  | "unsupportedShortcutKey"
  | "modifierKeyRequired"
  | "enhancementModeHotkeyConflict"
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
  // The formatted control may not take the faithful trigger; read afresh at each use.
  reservedBinding?: () => TriggerBinding;
  onCaptureStart?: () => void;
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

export class HotkeyCapture {
  private state: HotkeyCaptureState;
  private current: TriggerBinding;
  private readonly held = new Set<string>();
  // Modifiers whose press the page itself saw: their release is taken from the page alone. The
  // hook's report of a release travels faster than the page's own key events, and would
  // otherwise drop a modifier before the page sees the key pressed with it.
  private readonly heldInPage = new Set<string>();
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
    this.options.ensureModifierListener().catch(() => {
      // Without the hook the web view's own key events still drive the capture.
    });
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
      this.heldInPage.add(event.code);
      this.modifierDown(event.code);
      return;
    }
    const key = primaryKeyOfCode(event.code);
    if (!key) {
      this.update({ error: "unsupportedShortcutKey" });
      return;
    }
    const held = inTableOrder(this.held);
    if (held.length === 0) {
      this.update({ error: "modifierKeyRequired" });
      return;
    }
    const text = [...held.map((modifier) => modifier.name), key.token].join(SHORTCUT_JOIN);
    if (this.conflictsWithReserved({ kind: "shortcut", shortcut: text })) {
      this.update({ error: "enhancementModeHotkeyConflict" });
      return;
    }
    const display = [...held.map((modifier) => this.shown(modifier)), key.shown].join(DISPLAY_JOIN);
    this.clearHeld();
    this.update({ capturing: false, pending: "shortcut", value: text, preview: display, error: null });
    this.saveIfPending();
  }

  handleKeyUp(event: Pick<CaptureKeyEvent, "code">): void {
    if (!this.state.capturing || !modifierOfCode(event.code)) return;
    this.heldInPage.delete(event.code);
    this.modifierUp(event.code);
  }

  // The page will not see the releases of the keys held now: the hook's reports count for them.
  pageLostFocus(): void {
    this.heldInPage.clear();
  }

  // The keyboard hook's report of a modifier press, repeat or release.
  handleModifierReport(report: { code?: unknown; active?: unknown }): void {
    if (!this.state.capturing || typeof report.code !== "string" || !modifierOfCode(report.code)) return;
    if (report.active === true) this.modifierDown(report.code);
    else if (report.active === false && !this.heldInPage.has(report.code)) this.modifierUp(report.code);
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
    this.held.clear();
    this.heldInPage.clear();
  }

  private modifierDown(code: string): void {
    this.held.add(code);
    const held = inTableOrder(this.held);
    const single = held.length === 1 ? held[0] : undefined;
    this.update({
      preview: single ? this.shown(single) : this.shownList(held),
      pending: single ? single.kind : null,
      error: null,
    });
  }

  private modifierUp(code: string): void {
    // A release of a key that was down before the capture began selects nothing.
    if (!this.held.has(code)) return;
    const wasSingle = this.held.size === 1;
    this.held.delete(code);
    if (!wasSingle) {
      const remaining = inTableOrder(this.held);
      this.update({ preview: remaining.length > 0 ? this.shownList(remaining) : null });
      return;
    }
    const modifier = modifierOfCode(code) as ModifierKey;
    if (this.conflictsWithReserved({ kind: modifier.kind, shortcut: "" })) {
      this.update({
        capturing: false,
        pending: null,
        value: this.valueOf(this.current),
        preview: null,
        error: "enhancementModeHotkeyConflict",
      });
      return;
    }
    const name = this.shown(modifier);
    this.update({ capturing: false, pending: modifier.kind, value: name, preview: name, error: null });
    this.saveIfPending();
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

  private conflictsWithReserved(candidate: TriggerBinding): boolean {
    const reserved = this.options.reservedBinding?.();
    return reserved !== undefined && bindingsConflict(candidate, reserved);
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
      this.options.suspendTriggers(this.state.capturing).catch((error: unknown) => {
        console.warn("Failed to switch the recording triggers for the capture", error);
      });
    }
    for (const listener of this.listeners) listener();
  }
}
