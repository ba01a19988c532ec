// Whether a laptop's lid covers its built-in microphone; asked only to word a no-signal notice.
import { nativeDictation } from "./nativeDictation";
import type { LidMicState } from "./silence";

const LID_PROBE_LIMIT_MS = 500;
const UNKNOWN: LidMicState = { clamshellClosed: null, defaultInputIsBuiltIn: null };

const flag = (value: unknown) => (typeof value === "boolean" ? value : null);

export async function readLidMicState(): Promise<LidMicState> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<"timeout">((resolve) => {
    timer = setTimeout(() => resolve("timeout"), LID_PROBE_LIMIT_MS);
  });
  try {
    const answer = await Promise.race([nativeDictation.getLidMicState(), timeout]);
    if (answer === "timeout") {
      console.warn("Lid/mic state probe timed out");
      return UNKNOWN;
    }
    if (typeof answer !== "object" || answer === null) return UNKNOWN;
    const state = answer as Record<string, unknown>;
    return { clamshellClosed: flag(state.clamshellClosed), defaultInputIsBuiltIn: flag(state.defaultInputIsBuiltIn) };
  } catch (error) {
    console.warn("Failed to read lid/mic state", error);
    return UNKNOWN;
  } finally {
    clearTimeout(timer);
  }
}
