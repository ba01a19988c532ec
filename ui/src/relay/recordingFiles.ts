// The native commands for the recording files a dictation leaves behind.
import { invoke } from "../native/bridge";

export interface RecordingFiles {
  read(filePath: string): Promise<Uint8Array>;
  remove(filePath: string): Promise<void>;
}

export const nativeRecordingFiles: RecordingFiles = {
  async read(filePath) {
    const bytes = await invoke<ArrayLike<number>>("read_recording_file", { filePath });
    return Uint8Array.from(bytes);
  },
  async remove(filePath) {
    await invoke<unknown>("delete_recording_file", { filePath });
  },
};

// Deleting is cleanup: a failure is worth a warning, never an error for the dictation.
export async function deleteRecordingQuietly(files: RecordingFiles, filePath: string | null | undefined): Promise<void> {
  if (!filePath) return;
  try {
    await files.remove(filePath);
  } catch (error) {
    console.warn("Failed to delete recording file", error);
  }
}
