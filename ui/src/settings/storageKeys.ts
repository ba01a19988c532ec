// Where the web UI keeps data on this machine. localStorage belongs to the main web view;
// the store files belong to the native key-value store service.
export const storageKeys = {
  settings: "zarn-voice.settings",
  uiLocale: "zarn-voice-ui-locale",
  historyRetentionHours: "zarn-voice.history-retention-hours",
  remoteDefaultModePending: "zarn-voice.remote-default-mode-pending",
  activePowerProfileSession: "zarn-voice.active-power-profile-session",
  dictationUnderway: "zarn-voice.transcription-underway",
  undeliveredTexts: "zarn-voice.undelivered-texts",
  powerProfilesPrefix: "zarn-voice.power-profiles.",
  recordingFlowDebug: "zarn-voice.recording-flow.debug",
  activeOrganisationContext: "zarn.activeCtx",
  updaterAttempt: "zarn.voice.updaterAttempt",
  desktopVersionPolicy: "zarn.voice.desktopVersionPolicy",
} as const;

export const storeFiles = {
  auth: { file: "auth-store.json", session: "auth-session" },
  onboarding: { file: "onboarding-store.json", permissionsCompleted: "permissions-onboarding-completed" },
  onboardingWizard: { file: "onboarding-wizard-store.json", wizardCompleted: "wizard-onboarding-completed" },
} as const;

export const HISTORY_DATABASE = "sqlite:zarn-history.db";
