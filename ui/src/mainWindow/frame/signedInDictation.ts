// The dictation of the signed-in frame: one controller over the real account, profiles,
// settings and history modules, alive exactly as long as the frame shows a signed-in user.
import { useEffect, useRef, useState } from "react";

import { activeContext } from "../../account/activeContext";
import type { AccountClient } from "../../account/client";
import { mainClient } from "../../account/clients";
import { DictationController } from "../../dictation/controller";
import type {
  DictationAccount,
  DictationSettings,
  PowerProfileSession,
  PowerProfileSessions,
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
  history?: Pick<HistoryStore, "insertEntry">;
}

export interface SignedInDictation {
  controller: DictationController;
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

export function startSignedInDictation(inputs: SignedInDictationInputs): SignedInDictation {
  const client = inputs.client ?? mainClient;
  const translate = inputs.translate ?? translateWithI18n;
  const history = inputs.history ?? historyStore;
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
  const profiles: PowerProfileSessions = {
    begin: ({ app, forcedEnhancementMode }) => {
      const { session } = accountData.beginDictation({
        settings: inputs.settings(),
        ...(app ? { target: app } : {}),
        forcedEnhancementMode,
      });
      const ids = session.effective.dictionaryIds ?? [];
      return sessionForDictation(session, ids.length ? accountData.dictionaries.namesForIds(ids) : null);
    },
    end: () => clearPowerProfileSession(),
    recover: () => {
      const recovered = recoverPowerProfileSession();
      return recovered ? sessionForDictation(recovered, null) : null;
    },
  };
  const settings: DictationSettings = {
    microphone: microphoneSelection(inputs.settings),
    clearSavedMicrophone: async () => {
      await inputs.updateSettings({ microphoneDeviceId: null, microphoneDeviceLabel: null });
    },
    dictationLanguage: () => {
      const language = effectiveDictationLanguage(inputs.settings().language, usageRecord()?.taigiVoiceEnabled === true);
      return language === "auto" ? undefined : language;
    },
    isCapturingHotkey: () => inputs.isCapturingHotkey(),
  };

  const controller = new DictationController({
    account,
    profiles,
    settings,
    history: { addHistoryEntry: ({ text, audioSourcePath }) => history.insertEntry(text, audioSourcePath === null ? {} : { audioSourcePath }) },
    translate,
    defaultRelayUrl: buildConfig.voiceRelayUrl,
  });
  accountData.start(inputs.userId);
  const detach = controller.attach();
  // On a fresh installation the account's default mode decides what the modifier key drives.
  const stopRemoteDefault = followRemoteDefaultEnhancementMode({
    voiceUsage: accountData.voiceUsage,
    isSignedIn: account.isSignedIn,
    updateSettings: inputs.updateSettings,
  });
  return {
    controller,
    accountData,
    stop() {
      active = false;
      stopRemoteDefault();
      void controller.cancelForSignOut().finally(detach);
      accountData.stop();
    },
  };
}

// The frame's hook: one dictation per signed-in user, ended when the frame goes. Null until
// it has started, after the first render.
export function useSignedInDictation(
  inputs: Pick<SignedInDictationInputs, "userId" | "token" | "settings" | "updateSettings" | "forceLogout" | "isCapturingHotkey">,
): SignedInDictation | null {
  const [dictation, setDictation] = useState<SignedInDictation | null>(null);
  const latest = useRef(inputs);
  latest.current = inputs;
  const { userId } = inputs;
  useEffect(() => {
    const started = startSignedInDictation({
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
  }, [userId]);
  return dictation;
}
