// What a dictation needs from the account, profiles, settings and history modules. The
// main window's frame hands in the real ones; the shapes follow those modules' exports.
import type { AccountClient } from "../account/client";

export type EnhancementMode = "faithful" | "formatted";

export interface VoiceUsageForDictation {
  sttMode?: string | null;
  voiceRelayUrl?: string | null;
  taigiVoiceEnabled?: boolean | null;
  maxSentenceDurationSecs?: number | null;
}

export interface DictationAccount {
  isSignedIn(): boolean;
  accessToken(): string | null;
  // The stored active organisation key, null when none is stored.
  activeContextKey(): string | null;
  voiceUsage(): VoiceUsageForDictation | null;
  refreshVoiceUsage(): void;
  client: AccountClient;
  // Signs the user out and shows the message on the signed-out view.
  forceLogout(message: string): void;
}

// The effective values of one dictation's power-profile session.
export interface PowerProfileSession {
  profileId: number | null;
  profileName: string | null;
  matchSource: string | null;
  bundleId?: string;
  websiteDomain?: string;
  dictionaryIds: (string | number)[];
  dictionaryNames?: string[];
  effective: {
    language?: string;
    pasteAfterTranscription: boolean;
    enhancementMode?: EnhancementMode;
    dictionaryIds: (string | number)[];
    matchedProfileId?: number | null;
  };
}

// Matches the signed-in user's profiles against the start-time app (when given) and stores the
// session.
export type BeginPowerProfileSession = (input: {
  app: { bundleId?: string; websiteDomain?: string } | null;
  forcedEnhancementMode: EnhancementMode | null;
  taigiVoiceEnabled: boolean;
}) => PowerProfileSession;

// The stored session of the running dictation, whoever is signed in.
export interface PowerProfileSessions {
  end(): void;
  // A session a previous page left behind, for the log only.
  recover(): PowerProfileSession | null;
}

// What a dictation needs of the signed-in user; the page's controller is handed one at sign-in
// and loses it at sign-out.
export interface DictationUser {
  account: DictationAccount;
  beginSession: BeginPowerProfileSession;
  // Whether a hotkey field of the main window is capturing a new trigger right now.
  isCapturingHotkey(): boolean;
}

export interface MicrophoneSelection {
  deviceId: string | null;
  deviceLabel: string | null;
  revision: number;
}

export interface DictationSettings {
  microphone(): MicrophoneSelection;
  clearSavedMicrophone(): Promise<void>;
  // The settings' dictation language through the language rule ("auto" included).
  dictationLanguage(taigiVoiceEnabled: boolean): string;
}

export interface DictationHistory {
  addHistoryEntry(entry: { text: string; audioSourcePath: string | null }): Promise<unknown>;
}

export type { Translate } from "../profiles/translate";
