// The account's voice-usage record (streaming or upload, relay address, Taiwanese, longest
// dictation) and the holder that keeps it fresh while the user is signed in.
import type { AccountClient } from "./accountClient";
import type { ActiveContextSource } from "./activeContext";
import { createEnabledSwitch, createSnapshotStore, type Readable } from "./snapshotStore";

export interface VoiceUsageRecord {
  sttMode?: string;
  voiceRelayUrl?: string;
  taigiVoiceEnabled?: boolean;
  maxSentenceDurationSecs?: number;
  defaultEnhancementMode?: string;
  [field: string]: unknown;
}

export const VOICE_USAGE_PATH = "/api/v1/voice-usage/me";
export const DEFAULT_MAX_DICTATION_SECONDS = 180;
// Focus and visibility refetch only a record older than this; sooner while none is held.
export const VOICE_USAGE_STALE_MS = 600_000;
export const VOICE_USAGE_MISSING_STALE_MS = 60_000;

export function maxDictationSeconds(record: { maxSentenceDurationSecs?: unknown } | null): number {
  const limit = record?.maxSentenceDurationSecs;
  return typeof limit === "number" && Number.isFinite(limit) && limit > 0 ? limit : DEFAULT_MAX_DICTATION_SECONDS;
}

export function taigiVoiceEnabled(record: VoiceUsageRecord | null): boolean {
  return record?.taigiVoiceEnabled === true;
}

export interface VoiceUsageState {
  record: VoiceUsageRecord | null;
  loading: boolean;
}

export interface VoiceUsageHolder extends Readable<VoiceUsageState> {
  setEnabled(enabled: boolean): void;
  refresh(): Promise<void>;
}

export interface VoiceUsageDependencies {
  client: AccountClient;
  activeContext: ActiveContextSource;
  now?: () => number;
  // Where focus and visibility changes are heard; the page's own window by default.
  view?: Window;
}

function isRecord(value: unknown): value is VoiceUsageRecord {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export function createVoiceUsageHolder({
  client,
  activeContext,
  now = Date.now,
  view = window,
}: VoiceUsageDependencies): VoiceUsageHolder {
  const state = createSnapshotStore<VoiceUsageState>({ record: null, loading: false });
  // Every fetch takes a new generation; an answer of an older one is dropped.
  let generation = 0;
  let lastSuccessAt: number | null = null;
  let detach: Array<() => void> = [];

  async function fetchRecord(): Promise<void> {
    const mine = ++generation;
    state.update({ loading: true });
    try {
      const answer = await client.request<unknown>(VOICE_USAGE_PATH);
      if (mine !== generation) return;
      if (!isRecord(answer)) throw new Error("The voice usage answer is not an object");
      lastSuccessAt = now();
      state.update({ record: answer, loading: false });
    } catch (error) {
      if (mine !== generation) return;
      console.warn("account: failed to load voice usage", error);
      state.update({ loading: false });
    }
  }

  function refetchWhenStale(): void {
    const limit = state.getSnapshot().record ? VOICE_USAGE_STALE_MS : VOICE_USAGE_MISSING_STALE_MS;
    if (lastSuccessAt === null || now() - lastSuccessAt >= limit) void fetchRecord();
  }

  function onVisibilityChange(): void {
    if (view.document.visibilityState === "visible") refetchWhenStale();
  }

  function enable(): void {
    view.addEventListener("focus", refetchWhenStale);
    view.document.addEventListener("visibilitychange", onVisibilityChange);
    const unsubscribe = activeContext.subscribe((_key, reason) => {
      // Adopting the default context keeps showing the old record until the new one arrives.
      if (reason !== "adopt") state.update({ record: null });
      lastSuccessAt = null;
      void fetchRecord();
    });
    detach = [
      () => view.removeEventListener("focus", refetchWhenStale),
      () => view.document.removeEventListener("visibilitychange", onVisibilityChange),
      unsubscribe,
    ];
    void fetchRecord();
  }

  function disable(): void {
    for (const remove of detach) remove();
    detach = [];
    generation++;
    lastSuccessAt = null;
    state.update({ record: null, loading: false });
  }

  const enabled = createEnabledSwitch(enable, disable);

  return {
    getSnapshot: state.getSnapshot,
    subscribe: state.subscribe,
    setEnabled: enabled.set,
    // The controller refreshes after each delivered dictation; signed out there is nothing to hold.
    refresh: () => (enabled.isOn() ? fetchRecord() : Promise.resolve()),
  };
}
