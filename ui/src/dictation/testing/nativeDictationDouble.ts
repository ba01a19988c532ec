// The native commands a dictation uses, answered as a working native half answers them: a
// 16 kHz recording, a stop with the given result, a focused text field in "gedit".
import type { NativeStopResult } from "../nativeDictation";
import { nativeDouble } from "../../test/nativeDouble";

export function stopResult(overrides: Partial<NativeStopResult> = {}): NativeStopResult {
  return {
    file_path: "/rec/processed.wav",
    raw_file_path: "/rec/raw.wav",
    duration_secs: 2,
    sample_rate: 16000,
    final_pcm_frame: null,
    final_pcm_frame_sequence: null,
    last_pcm_sequence: null,
    ...overrides,
  };
}

export function handleDictationCommands(stop: () => NativeStopResult = () => stopResult()): void {
  for (const name of [
    "set_tray_status",
    "set_recording_overlay_visible",
    "set_recording_overlay_mode",
    "enable_escape_cancel",
    "disable_escape_cancel",
    "hide_escape_cancel_notification",
    "cancel_recording",
    "paste_at_cursor",
    "copy_to_clipboard",
    "log_delivery_decision",
    "show_transcription_notification",
    "log_recording_diagnostics",
    "delete_recording_file",
    "log_voice_relay_diagnostics",
  ]) {
    nativeDouble.handle(name, () => null);
  }
  nativeDouble.handle("is_recording_active", () => false);
  nativeDouble.handle("start_recording", () => ({ sample_rate: 16000, used_fallback: false }));
  nativeDouble.handle("stop_recording", stop);
  nativeDouble.handle("get_surrounding_text", () => ({ contextBefore: "Dear Ann,", contextAfter: "", appName: "gedit", bundleId: "gedit" }));
  nativeDouble.handle("is_focused_on_input_field", () => true);
  nativeDouble.handle("is_frontmost_app_chromium_based", () => false);
  nativeDouble.handle("is_frontmost_app_chromium_browser", () => false);
  nativeDouble.handle("read_recording_file", () => [82, 73, 70, 70]);
  nativeDouble.handle("get_lid_mic_state", () => ({ clamshellClosed: null, defaultInputIsBuiltIn: null }));
}
