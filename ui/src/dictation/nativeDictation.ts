// The native commands a dictation calls, with the answers' shapes.
import { invoke } from "../native/bridge";

export interface SurroundingText {
  contextBefore?: string;
  contextAfter?: string;
  appName?: string;
  bundleId?: string;
  websiteDomain?: string;
}

export interface NativeStopResult {
  file_path: string;
  raw_file_path: string | null;
  duration_secs: number;
  sample_rate: number | null;
  final_pcm_frame: string | null;
  final_pcm_frame_sequence: number | null;
  last_pcm_sequence: number | null;
  // Only when the recording files could not be kept (both are gone) although the audio was
  // streamed: why they could not.
  files_error?: string;
}

export interface PassiveNoticeArgs {
  title?: string;
  text: string;
  copyable?: boolean;
  autoHideMs?: number;
}

export const nativeDictation = {
  startRecording: (streamPcm: boolean, deviceName: string | null) =>
    invoke<unknown>("start_recording", deviceName ? { streamPcm, deviceName } : { streamPcm }),
  stopRecording: () => invoke<NativeStopResult>("stop_recording"),
  cancelRecording: () => invoke<unknown>("cancel_recording"),
  isRecordingActive: () => invoke<boolean>("is_recording_active"),
  setTrayStatus: (status: string) => invoke<unknown>("set_tray_status", { status }),
  setOverlayVisible: (visible: boolean, mode: string | null) =>
    invoke<unknown>("set_recording_overlay_visible", { visible, mode }),
  setOverlayMode: (mode: string) => invoke<unknown>("set_recording_overlay_mode", { mode }),
  enableEscapeCancel: () => invoke<unknown>("enable_escape_cancel"),
  disableEscapeCancel: () => invoke<unknown>("disable_escape_cancel"),
  hideEscapeCancelNotification: () => invoke<unknown>("hide_escape_cancel_notification"),
  getSurroundingText: () => invoke<SurroundingText | null>("get_surrounding_text"),
  isFocusedOnInputField: () => invoke<boolean>("is_focused_on_input_field"),
  isFrontmostChromiumBased: () => invoke<boolean>("is_frontmost_app_chromium_based"),
  isFrontmostChromiumBrowser: () => invoke<boolean>("is_frontmost_app_chromium_browser"),
  pasteAtCursor: (text: string) => invoke<unknown>("paste_at_cursor", { text }),
  copyToClipboard: (text: string) => invoke<unknown>("copy_to_clipboard", { text }),
  logDeliveryDecision: (outcome: "pasted" | "copied", reason?: string) =>
    invoke<unknown>("log_delivery_decision", reason === undefined ? { outcome } : { outcome, reason }),
  showNotification: (args: PassiveNoticeArgs) => invoke<unknown>("show_transcription_notification", { ...args }),
  logRecordingDiagnostics: (args: { durationSecs: number; peakDb: number | null; isSilent: boolean; reason: string }) =>
    invoke<unknown>("log_recording_diagnostics", args),
  getLidMicState: () => invoke<unknown>("get_lid_mic_state"),
};
