// The account data that steers dictations, kept while a user is signed in: voice usage,
// organisation contexts, power profiles and dictionaries. The session module tells it when a
// user signs in or out; the dictation controller reads the configuration of each recording.
import type { EnhancementMode, Settings } from "../settings/schema";
import type { AccountClient } from "./accountClient";
import type { ActiveContextSource } from "./activeContext";
import { createDictionaryStore, type DictionaryStore } from "./dictionaries";
import { type ForegroundTarget, matchPowerProfile } from "./matchPowerProfile";
import {
  createOrganizationContextsHolder,
  loadOrganizationContexts,
  type OrganizationContextsHolder,
} from "./organizationContexts";
import type { PowerProfile } from "./powerProfile";
import { fetchPowerProfiles, type KeyValueStorage, readCachedPowerProfiles } from "./powerProfileCache";
import { clearPowerProfileSession, type PowerProfileSession, startPowerProfileSession } from "./powerProfileSession";
import { createSnapshotStore, type Readable } from "./snapshotStore";
import type { Translate } from "./translate";
import {
  createVoiceUsageHolder,
  taigiVoiceEnabled,
  type VoiceUsageHolder,
} from "./voiceUsage";

export interface DictationConfig {
  session: PowerProfileSession;
}

export interface DictationRequest {
  settings: Pick<Settings, "language" | "pasteAfterTranscription" | "enhancementMode">;
  // The program and website in front when the recording started. Absent for the session
  // built at a stop that started without one: no profile applies then.
  target?: ForegroundTarget;
  // The mode of the hotkey that started the recording ("formatted" for the formatted one).
  forcedEnhancementMode?: EnhancementMode | null;
}

export interface PowerProfilesState {
  userId: number | null;
  profiles: PowerProfile[];
}

export interface AccountData {
  voiceUsage: VoiceUsageHolder;
  contexts: OrganizationContextsHolder;
  dictionaries: DictionaryStore;
  profiles: Readable<PowerProfilesState>;
  // Called on sign-in and whenever the signed-in user changes.
  start(userId: number): void;
  // Called on sign-out: every record is forgotten (the cached profiles go when the account
  // leaves the page, mainWindow/frame/accountDeparture.ts).
  stop(): void;
  reloadProfiles(): Promise<void>;
  // The loaded profiles, else the signed-in user's cached ones.
  profilesForRecording(): PowerProfile[];
  // Chooses the profile, builds and stores the recording's session.
  beginDictation(request: DictationRequest): DictationConfig;
}

export interface AccountDataDependencies {
  client: AccountClient;
  activeContext: ActiveContextSource;
  storage?: KeyValueStorage;
  translate?: Translate;
  now?: () => number;
  view?: Window;
}

export function createAccountData({
  client,
  activeContext,
  storage = window.localStorage,
  translate,
  now,
  view,
}: AccountDataDependencies): AccountData {
  const voiceUsage = createVoiceUsageHolder({ client, activeContext, now, view });
  const contexts = createOrganizationContextsHolder({
    activeContext,
    load: () => loadOrganizationContexts(client),
    adoptDefault: true,
  });
  const dictionaries = createDictionaryStore({ client, translate });
  const profiles = createSnapshotStore<PowerProfilesState>({ userId: null, profiles: [] });
  let profileGeneration = 0;

  async function reloadProfiles(): Promise<void> {
    const { userId } = profiles.getSnapshot();
    if (userId === null) return;
    const mine = ++profileGeneration;
    let loaded: PowerProfile[];
    try {
      loaded = await fetchPowerProfiles(client, userId, storage);
    } catch (error) {
      console.warn("account: failed to load power profiles", error);
      loaded = readCachedPowerProfiles(userId, storage);
    }
    if (mine === profileGeneration) profiles.update({ profiles: loaded });
  }

  function stop(): void {
    profileGeneration++;
    profiles.update({ userId: null, profiles: [] });
    voiceUsage.setEnabled(false);
    contexts.setEnabled(false);
    dictionaries.reset();
    clearPowerProfileSession(storage);
  }

  function profilesForRecording(): PowerProfile[] {
    const { userId, profiles: loaded } = profiles.getSnapshot();
    if (loaded.length > 0 || userId === null) return loaded;
    return readCachedPowerProfiles(userId, storage);
  }

  return {
    voiceUsage,
    contexts,
    dictionaries,
    profiles,
    start(userId) {
      const previous = profiles.getSnapshot().userId;
      if (previous === userId) return;
      // Another user's records must not carry over.
      if (previous !== null) stop();
      profiles.update({ userId, profiles: [] });
      voiceUsage.setEnabled(true);
      contexts.setEnabled(true);
      void reloadProfiles();
      void dictionaries.reloadDictionaries(null);
    },
    stop,
    reloadProfiles,
    profilesForRecording,
    beginDictation({ settings, target, forcedEnhancementMode = null }) {
      const record = voiceUsage.getSnapshot().record;
      const match = target ? matchPowerProfile(profilesForRecording(), target) : null;
      const session = startPowerProfileSession(settings, match, forcedEnhancementMode, taigiVoiceEnabled(record), {
        storage,
      });
      return { session };
    },
  };
}
