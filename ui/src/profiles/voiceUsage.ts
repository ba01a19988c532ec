// The account's voice-usage record (streaming or upload, relay address, Taiwanese, longest
// dictation) and the holder that keeps it fresh while the user is signed in.
import { z } from "zod";

import { checkedAnswer } from "../account/answers";
import type { AccountClient } from "./accountClient";
import type { ActiveContextSource } from "./activeContext";
import { createEnabledSwitch, createSnapshotStore, type Readable } from "./snapshotStore";

// The fields a dictation reads, each of its kind when present; the others are kept as sent.
const voiceUsageSchema = z.looseObject({
  sttMode: z.string().nullish(),
  voiceRelayUrl: z.string().nullish(),
  taigiVoiceEnabled: z.boolean().nullish(),
  maxSentenceDurationSecs: z.number().nullish(),
  defaultEnhancementMode: z.string().nullish(),
});

export type VoiceUsageRecord = z.infer<typeof voiceUsageSchema>;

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

export function createVoiceUsageHolder({
  client,
  activeContext,
  now = Date.now,
  view = window,
}: VoiceUsageDependencies): VoiceUsageHolder {
  const state = createSnapshotStore<VoiceUsageState>({ record: null, loading: false });
  // Every fetch takes a new generation; an answer of an older one is dropped. The older request
  // is aborted as well: a service slow to answer must not collect one open connection per
  // dictation, until the page has none left for the dictation's own upload.
  let generation = 0;
  let inFlight: AbortController | null = null;
  let lastSuccessAt: number | null = null;
  let detach: Array<() => void> = [];

  function abortInFlight(): void {
    inFlight?.abort();
    inFlight = null;
  }

  async function fetchRecord(): Promise<void> {
    const mine = ++generation;
    abortInFlight();
    const request = new AbortController();
    inFlight = request;
    state.update({ loading: true });
    try {
      const answer = await client.request<unknown>(VOICE_USAGE_PATH, { signal: request.signal });
      if (mine !== generation) return;
      const record = checkedAnswer(VOICE_USAGE_PATH, answer, voiceUsageSchema);
      lastSuccessAt = now();
      state.update({ record, loading: false });
    } catch (error) {
      if (mine !== generation) return;
      console.warn("account: failed to load voice usage", error);
      state.update({ loading: false });
    } finally {
      if (inFlight === request) inFlight = null;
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
    abortInFlight();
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
