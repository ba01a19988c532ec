// One component's view of the settings: loads them once, pushes the triggers and autostart
// to the native side on every load and save, and shows saves optimistically while they run
// one after another.
import { commands } from "../native/commands";
import type { DesktopPlatform } from "../platform";
import { takesWindowsBranch } from "../platform";
import {
  DEFAULT_SETTINGS,
  defaultModifierTrigger,
  FORMATTED_ACTION_ID,
  invalidSettingsFields,
  type Settings,
  validateSettings,
} from "./schema";
import { storageKeys, storeFiles } from "./storageKeys";
import { readStoredValue } from "./storedValues";
import { readStoreFlag } from "./storeFlags";

export interface SettingsState {
  settings: Settings;
  loading: boolean;
  error: string | null;
}

export interface SettingsOptions {
  platform?: DesktopPlatform;
}

function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}

function parseSettingsObject(text: string): Record<string, unknown> | null {
  if (text === "") return {};
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) return parsed as Record<string, unknown>;
  } catch {
    // Not JSON: removed.
  }
  return null;
}

// The stored object, or {} when absent; text that is not a JSON object is removed. A field
// that fails its rule is removed from it and reads as absent (its default), so that one bad
// value neither loses the others nor keeps the triggers from being registered at every start.
function readStoredSettings(): Record<string, unknown> {
  const stored = readStoredValue(storageKeys.settings, parseSettingsObject) ?? {};
  const invalid = invalidSettingsFields(stored);
  if (invalid.length === 0) return stored;
  for (const field of invalid) delete stored[field];
  console.warn(`Removed stored settings that are not valid: ${invalid.join(", ")}`);
  try {
    window.localStorage.setItem(storageKeys.settings, JSON.stringify(stored));
  } catch {
    // They read as absent all the same.
  }
  return stored;
}

function formattedTriggerChanged(before: Settings, after: Settings): boolean {
  return (
    before.formattedDictationTrigger !== after.formattedDictationTrigger ||
    before.formattedDictationHotkey !== after.formattedDictationHotkey
  );
}

// `formattedMustRegister`: a save that sets a new formatted trigger fails when the native
// side refuses it, so the settings never keep a trigger that does nothing. Otherwise (a load,
// or a new faithful trigger that made the native side drop a conflicting formatted one) the
// refusal only warns: the faithful trigger is what dictation needs.
async function registerTriggers(settings: Settings, formattedMustRegister: boolean): Promise<void> {
  await commands.setRecordingTrigger(settings.recordingTrigger, settings.hotkey);
  try {
    await commands.setActionTrigger(
      FORMATTED_ACTION_ID,
      settings.formattedDictationTrigger,
      settings.formattedDictationHotkey,
    );
  } catch (error) {
    if (formattedMustRegister) throw error;
    console.warn("Failed to register the formatted dictation hotkey", error);
  }
}

interface PendingUpdate {
  revision: number;
  partial: Partial<Settings>;
}

export class SettingsHolder {
  private state: SettingsState = { settings: DEFAULT_SETTINGS, loading: true, error: null };
  private readonly listeners = new Set<() => void>();
  private base: Settings = DEFAULT_SETTINGS;
  private pending: PendingUpdate[] = [];
  private latestRevision = 0;
  private queue: Promise<unknown> | null = null;

  constructor(private readonly options: SettingsOptions = {}) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): SettingsState => this.state;

  // Loads once; later calls answer the same load.
  start(): Promise<unknown> {
    this.queue ??= this.load();
    return this.queue;
  }

  updateSettings = (partial: Partial<Settings>): Promise<boolean> => {
    const revision = ++this.latestRevision;
    this.pending.push({ revision, partial });
    this.publish({ settings: this.shown() });
    const save = this.start().then(() => this.save(revision, partial));
    this.queue = save;
    return save;
  };

  private shown(): Settings {
    return this.pending.reduce<Settings>((shown, update) => ({ ...shown, ...update.partial }), this.base);
  }

  private publish(change: Partial<SettingsState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  private async load(): Promise<void> {
    let error: string | null = null;
    try {
      this.base = await this.loadSettings();
    } catch (failure) {
      error = errorMessage(failure, "Failed to load settings");
    }
    this.publish({ settings: this.shown(), loading: false, error });
  }

  private async loadSettings(): Promise<Settings> {
    const stored = readStoredSettings();
    const autoStart = await commands.getAutoStartEnabled().catch(() => DEFAULT_SETTINGS.autoStart);

    let recordingTrigger = stored.recordingTrigger;
    if (recordingTrigger === undefined) {
      const onboarded = await readStoreFlag(
        storeFiles.onboarding.file,
        storeFiles.onboarding.permissionsCompleted,
      ).catch(() => false);
      if (onboarded) {
        recordingTrigger = "shortcut";
      } else {
        // A first run: the account's default mode may still decide which dictation the
        // modifier key drives.
        recordingTrigger = defaultModifierTrigger(this.options.platform);
        window.localStorage.setItem(storageKeys.remoteDefaultModePending, "1");
      }
    }
    // There is no Fn key to watch on these platforms.
    if (recordingTrigger === "fn" && takesWindowsBranch(this.options.platform)) recordingTrigger = "right_control";

    const settings = validateSettings({ ...DEFAULT_SETTINGS, ...stored, recordingTrigger, autoStart });
    await registerTriggers(settings, false);
    return settings;
  }

  private async save(revision: number, partial: Partial<Settings>): Promise<boolean> {
    let failure: string | null = null;
    try {
      const settings = validateSettings({ ...this.base, ...partial });
      await registerTriggers(settings, formattedTriggerChanged(this.base, settings));
      await commands.setAutoStartEnabled(settings.autoStart);
      window.localStorage.setItem(storageKeys.settings, JSON.stringify(settings));
      this.base = settings;
    } catch (error) {
      failure = errorMessage(error, "Failed to save settings");
    }
    this.pending = this.pending.filter((update) => update.revision !== revision);
    const change: Partial<SettingsState> = { settings: this.shown() };
    if (revision === this.latestRevision) change.error = failure;
    this.publish(change);
    return failure === null;
  }
}
