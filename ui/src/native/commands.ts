// Typed wrappers for the application's own commands that the pages call.
import { invoke } from "./bridge";
import { processControl } from "./services";

export interface HitRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type PermissionKind = "microphone" | "accessibility";
export type PermissionStatus = "authorized" | "not_determined" | "restricted" | "denied";
export type PermissionStatuses = Record<PermissionKind, PermissionStatus>;

export interface DesktopRuntimeInfo {
  version: string;
  target: string;
  arch: string;
}

export interface PasteDiagnostics {
  pasteStrategy: string;
  currentInputSourceId: string;
  currentInputSourceIsIme: boolean;
  clipboardRestoreDelayMs: number;
  willSwitchToQwerty: boolean;
}

export const commands = {
  setRecordingTrigger: (recordingTrigger: string, shortcut: string) =>
    invoke<null>("set_recording_trigger", { recordingTrigger, shortcut }),
  setActionTrigger: (actionId: string, recordingTrigger: string, shortcut: string) =>
    invoke<null>("set_action_trigger", { actionId, recordingTrigger, shortcut }),
  getAutoStartEnabled: () => invoke<boolean>("get_auto_start_enabled"),
  setAutoStartEnabled: (enabled: boolean) => invoke<null>("set_auto_start_enabled", { enabled }),

  hideTranscriptionNotification: () => invoke<null>("hide_transcription_notification"),
  dismissTranscriptionNotification: () => invoke<null>("dismiss_transcription_notification"),
  copyTranscriptionNotificationText: (text: string) =>
    invoke<null>("copy_transcription_notification_text", { text }),
  setTranscriptionNotificationClickRegions: (copy: HitRegion, dismiss: HitRegion) =>
    invoke<null>("set_transcription_notification_click_regions", { copy, dismiss }),

  getDesktopRuntimeInfo: () => invoke<DesktopRuntimeInfo>("get_desktop_runtime_info"),
  getPermissionStatuses: () => invoke<PermissionStatuses>("get_permission_statuses"),
  getPasteDiagnostics: () => invoke<PasteDiagnostics>("get_paste_diagnostics"),
};

// Shared by the permission-restart notification, the onboarding and the update screen.
export const restartApp = () => processControl.restart();
export const showPermissionRestartNotification = (permission: PermissionKind) =>
  invoke<null>("show_permission_restart_notification", { permission });
export const hidePermissionRestartNotification = () => invoke<null>("hide_permission_restart_notification");
