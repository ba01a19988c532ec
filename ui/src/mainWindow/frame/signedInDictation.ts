// The dictation of the main window: one controller over the settings and the history for the
// page's life, handed the signed-in user's account and profiles while the frame shows one.
import { useEffect, useRef, useState } from "react";

import { activeContext } from "../../account/activeContext";
import type { AccountClient } from "../../account/client";
import { mainClient } from "../../account/clients";
import { DictationController } from "../../dictation/controller";
import type {
  DictationAccount,
  DictationSettings,
  PowerProfileSession,
  Translate,
} from "../../dictation/ports";
import type { HistoryStore } from "../../history/historyStore";
import { historyStore } from "../../history/mainHistory";
import { type AccountData, createAccountData } from "../../profiles/accountData";
import {
  clearPowerProfileSession,
  type PowerProfileSession as StoredSession,
  recoverPowerProfileSession,
} from "../../profiles/powerProfileSession";
import { buildConfig } from "../../config/buildConfig";
import { translateWithI18n } from "../../profiles/translate";
import { followRemoteDefaultEnhancementMode } from "../../settings/remoteDefault";
import { effectiveDictationLanguage, type Settings } from "../../settings/schema";

// What the page's dictation reads of the window, whoever is signed in.
export interface PageDictationInputs {
  // Read at each use: the settings change while the page shows.
  settings(): Settings;
  updateSettings(partial: Partial<Settings>): Promise<boolean>;
  translate?: Translate;
  history?: Pick<HistoryStore, "insertEntry">;
}

export interface PageDictation {
  controller: DictationController;
  // The page goes: the controller's subscriptions end.
  stop(): void;
}

export interface SignedInDictationInputs {
  userId: number;
  // Read at each use: the token and the settings change while the frame shows.
  token(): string | null;
  settings(): Settings;
  updateSettings(partial: Partial<Settings>): Promise<boolean>;
  forceLogout(message: string): void;
  // While a hotkey control captures a new trigger, its keys start no dictation.
  isCapturingHotkey(): boolean;
  client?: AccountClient;
  translate?: Translate;
}

export interface SignedInDictation {
  accountData: AccountData;
  // Leaving the signed-in frame: a running dictation is cancelled, nothing of it is delivered.
  stop(): void;
}

// The profiles module's stored session in the shape a dictation carries.
function sessionForDictation(session: StoredSession, dictionaryNames: string[] | null): PowerProfileSession {
  const dictionaryIds = session.effective.dictionaryIds ?? [];
  return {
    profileId: session.profileId ?? null,
    profileName: session.profileName ?? null,
    matchSource: session.matchSource ?? null,
    ...(session.bundleId !== undefined ? { bundleId: session.bundleId } : {}),
    ...(session.websiteDomain !== undefined ? { websiteDomain: session.websiteDomain } : {}),
    dictionaryIds,
    ...(dictionaryNames ? { dictionaryNames } : {}),
    effective: {
      language: session.effective.language,
      pasteAfterTranscription: session.effective.pasteAfterTranscription,
      enhancementMode: session.effective.enhancementMode,
      dictionaryIds,
      matchedProfileId: session.effective.matchedProfileId ?? null,
    },
  };
}

// A microphone choice counts as new whenever its id or label differs from the last one seen,
// so that a fallback never clears a choice the user made during the start.
function microphoneSelection(settings: () => Settings): DictationSettings["microphone"] {
  let seen: string | null = null;
  let revision = 0;
  return () => {
    const { microphoneDeviceId: deviceId, microphoneDeviceLabel: deviceLabel } = settings();
    const key = JSON.stringify([deviceId, deviceLabel]);
    if (seen !== null && key !== seen) revision += 1;
    seen = key;
    return { deviceId, deviceLabel, revision };
  };
}

// One controller for the page's life: it listens to the hotkeys while signed out as well.
export function startPageDictation(inputs: PageDictationInputs): PageDictation {
  const translate = inputs.translate ?? translateWithI18n;
  const history = inputs.history ?? historyStore;
  const settings: DictationSettings = {
    microphone: microphoneSelection(inputs.settings),
    clearSavedMicrophone: async () => {
      await inputs.updateSettings({ microphoneDeviceId: null, microphoneDeviceLabel: null });
    },
    dictationLanguage: (taigi) => effectiveDictationLanguage(inputs.settings().language, taigi),
  };
  const controller = new DictationController({
    profiles: {
      end: () => clearPowerProfileSession(),
      recover: () => {
        const recovered = recoverPowerProfileSession();
        return recovered ? sessionForDictation(recovered, null) : null;
      },
    },
    settings,
    history: { addHistoryEntry: ({ text, audioSourcePath }) => history.insertEntry(text, audioSourcePath === null ? {} : { audioSourcePath }) },
    translate,
    defaultRelayUrl: buildConfig.voiceRelayUrl,
  });
  const detach = controller.attach();
  return { controller, stop: detach };
}

// Hands the signed-in user to the page's controller until the frame goes.
export function startSignedInDictation(controller: DictationController, inputs: SignedInDictationInputs): SignedInDictation {
  const client = inputs.client ?? mainClient;
  const translate = inputs.translate ?? translateWithI18n;
  const accountData = createAccountData({ client, activeContext, translate });
  const usageRecord = () => accountData.voiceUsage.getSnapshot().record;
  // Once the frame has gone, no press may start a dictation under the token it last saw.
  let active = true;
  const token = () => (active ? inputs.token() : null);
  const account: DictationAccount = {
    isSignedIn: () => token() !== null,
    accessToken: token,
    activeContextKey: () => (activeContext.hasStoredKey() ? activeContext.effectiveKey() : null),
    voiceUsage: usageRecord,
    refreshVoiceUsage: () => void accountData.voiceUsage.refresh(),
    client,
    forceLogout: inputs.forceLogout,
  };
  controller.signIn({
    account,
    beginSession: ({ app, forcedEnhancementMode }) => {
      const { session } = accountData.beginDictation({
        settings: inputs.settings(),
        ...(app ? { target: app } : {}),
        forcedEnhancementMode,
      });
      const ids = session.effective.dictionaryIds ?? [];
      return sessionForDictation(session, ids.length ? accountData.dictionaries.namesForIds(ids) : null);
    },
    isCapturingHotkey: () => inputs.isCapturingHotkey(),
  });
  accountData.start(inputs.userId);
  // On a fresh installation the account's default mode decides what the modifier key drives.
  const stopRemoteDefault = followRemoteDefaultEnhancementMode({
    voiceUsage: accountData.voiceUsage,
    isSignedIn: account.isSignedIn,
    updateSettings: inputs.updateSettings,
  });
  return {
    accountData,
    stop() {
      active = false;
      stopRemoteDefault();
      void controller.signOut();
      accountData.stop();
    },
  };
}

// The shell's hook: the page's dictation, from the shell's first effects to its unmount. Null
// until it has started, after the first render.
export function usePageDictation(inputs: Pick<PageDictationInputs, "settings" | "updateSettings">): PageDictation | null {
  const [dictation, setDictation] = useState<PageDictation | null>(null);
  const latest = useRef(inputs);
  latest.current = inputs;
  useEffect(() => {
    const started = startPageDictation({
      settings: () => latest.current.settings(),
      updateSettings: (partial) => latest.current.updateSettings(partial),
    });
    setDictation(started);
    return () => {
      setDictation(null);
      started.stop();
    };
  }, []);
  return dictation;
}

// The frame's hook: the signed-in user handed to the page's controller, taken back when the
// frame goes. Null until it has started, after the first render.
export function useSignedInDictation(
  controller: DictationController,
  inputs: Pick<SignedInDictationInputs, "userId" | "token" | "settings" | "updateSettings" | "forceLogout" | "isCapturingHotkey">,
): SignedInDictation | null {
  const [dictation, setDictation] = useState<SignedInDictation | null>(null);
  const latest = useRef(inputs);
  latest.current = inputs;
  const { userId } = inputs;
  useEffect(() => {
    const started = startSignedInDictation(controller, {
      userId,
      token: () => latest.current.token(),
      settings: () => latest.current.settings(),
      updateSettings: (partial) => latest.current.updateSettings(partial),
      forceLogout: (message) => latest.current.forceLogout(message),
      isCapturingHotkey: () => latest.current.isCapturingHotkey(),
    });
    setDictation(started);
    return () => {
      setDictation(null);
      started.stop();
    };
  }, [controller, userId]);
  return dictation;
}
