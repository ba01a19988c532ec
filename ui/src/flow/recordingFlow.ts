// An in-memory trail of what recent dictations did, so that a paste failure or a support
// question can be explained afterwards. Writing never fails the caller.
import { buildEnv, isProductionBuild } from "../config/buildEnv";
import { isSwitchOn } from "../config/switches";
import { readStoredValue, type ValueStorage } from "../settings/storedValues";

export interface RecordingFlowEntry {
  type: string;
  timestamp: number;
  details: Record<string, unknown>;
}

export const RECORDING_FLOW_EVENT = "zarn-recording-flow-event";
export const RECORDING_FLOW_DEBUG_KEY = "zarn-voice.recording-flow.debug";
export const RECORDING_FLOW_DEBUG_HEADER = "X-Zarn-Recording-Flow-Debug";
const MAX_ENTRIES = 200;
const CONSOLE_TAG = "[recording-flow]";

declare global {
  interface Window {
    __ZARN_RECORDING_FLOW_DEBUG_ENABLED__?: unknown;
    __ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__?: unknown;
  }
}

const trail: RecordingFlowEntry[] = [];

function pageWindow(): Window | undefined {
  return typeof window === "undefined" ? undefined : window;
}

export function isRecordingFlowDebugEnabled(): boolean {
  const page = pageWindow();
  if (page && page.__ZARN_RECORDING_FLOW_DEBUG_ENABLED__ !== undefined) {
    return Boolean(page.__ZARN_RECORDING_FLOW_DEBUG_ENABLED__);
  }
  if (isSwitchOn(buildEnv.vars.DEBUG_VERBOSE)) return true;
  if (!page) return false;
  return readRecordingFlowDebugFlag(page.localStorage);
}

// The stored switch: "1", or absent (anything else is removed).
export function readRecordingFlowDebugFlag(storage: ValueStorage = window.localStorage): boolean {
  return readStoredValue(RECORDING_FLOW_DEBUG_KEY, (text) => (text === "1" ? true : null), storage) ?? false;
}

export function isRecordingFlowDebugToggleAvailable(): boolean {
  const page = pageWindow();
  if (page && page.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__ !== undefined) {
    return Boolean(page.__ZARN_RECORDING_FLOW_DEBUG_TOGGLE_AVAILABLE__);
  }
  return !isProductionBuild();
}

export function setRecordingFlowDebugEnabled(on: boolean): void {
  try {
    if (on) window.localStorage.setItem(RECORDING_FLOW_DEBUG_KEY, "1");
    else window.localStorage.removeItem(RECORDING_FLOW_DEBUG_KEY);
  } catch {
    // Storage may be unavailable; the switch then simply stays off.
  }
}

export function recordingFlowDebugHeaders(): Record<string, string> | undefined {
  return isRecordingFlowDebugEnabled() ? { [RECORDING_FLOW_DEBUG_HEADER]: "1" } : undefined;
}

// The message of an error object, else the value as text: how {error} details are written.
export function flowErrorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function logRecordingFlow(type: string, details?: Record<string, unknown>): RecordingFlowEntry {
  const entry: RecordingFlowEntry = { type, timestamp: Date.now(), details: details ?? {} };
  trail.push(entry);
  if (trail.length > MAX_ENTRIES) trail.splice(0, trail.length - MAX_ENTRIES);
  // Listeners that throw are reported by the page, never to the writer.
  pageWindow()?.dispatchEvent(new CustomEvent(RECORDING_FLOW_EVENT, { detail: entry }));
  if (isRecordingFlowDebugEnabled()) console.info(CONSOLE_TAG, entry);
  return entry;
}

export function getRecordingFlowEvents(): RecordingFlowEntry[] {
  return [...trail];
}

// The trail of an account that signed out: its programs, websites and profile names are no
// business of the next account's reports.
export function clearRecordingFlowEvents(): void {
  trail.length = 0;
}
