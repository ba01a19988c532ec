// The native commands that keep one WAV file per history entry, named by the entry's id.
import { invoke } from "../native/bridge";

export interface DictationAudio {
  // The file's bytes, or null when it is absent.
  read(entryId: string): Promise<number[] | null>;
  // Copies a recording file (inside the recordings folder) into the entry's audio file.
  persist(entryId: string, sourceFilePath: string): Promise<unknown>;
  write(entryId: string, audioBytes: ArrayLike<number>): Promise<unknown>;
  // Succeeds when the file is already absent.
  remove(entryId: string): Promise<unknown>;
}

export const nativeDictationAudio: DictationAudio = {
  read: (entryId) => invoke<number[] | null>("read_dictation_audio", { entryId }),
  persist: (entryId, sourceFilePath) => invoke("persist_dictation_audio", { entryId, sourceFilePath }),
  // The bridge carries bytes as an array of numbers.
  write: (entryId, audioBytes) => invoke("write_dictation_audio", { entryId, audioBytes: Array.from(audioBytes) }),
  remove: (entryId) => invoke("delete_dictation_audio", { entryId }),
};
