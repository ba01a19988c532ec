// Owns the recording state machine, mirrors it to the tray and the overlay, and runs the
// native start, stop and cancel together with the level sampling the silence test needs.
import { flowErrorText, logRecordingFlow } from "../flow/recordingFlow";
import { nativeDictation, type NativeStopResult } from "./nativeDictation";
import { analyzeSilence, dbOfRms, type LevelSample, type SilenceDiagnostics } from "./silence";
import { AbandonedStarts, startWithinLimit } from "./startLimit";
import { type RecordingState, RecordingStateMachine } from "./stateMachine";

export interface StartOptions {
  streamPcm?: boolean;
  deviceName?: string | null;
  onDeviceFallback?: (fallback: { requestedDevice: string; actualDevice: string }) => void;
}

export interface StartResult {
  sampleRate: number;
  requestedDevice: string | null;
  selectedDevice: string | null;
  usedFallback: boolean;
}

export type StopResult = NativeStopResult & {
  peakRms: number | null;
  peakDb: number | null;
  silenceDiagnostics: SilenceDiagnostics;
};

export interface RecorderClock {
  now(): number;
  sleep(ms: number): Promise<void>;
}

const DEVICE_SETTLE_MS = 600;
const DEVICE_WAIT_CAP_MS = 1_200;

const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);

export function normalizeStartResult(answer: unknown): StartResult {
  if (typeof answer === "number") {
    return { sampleRate: answer, requestedDevice: null, selectedDevice: null, usedFallback: false };
  }
  if (typeof answer === "object" && answer !== null) {
    const fields = answer as Record<string, unknown>;
    return {
      sampleRate: typeof fields.sample_rate === "number" ? fields.sample_rate : 16000,
      requestedDevice: textOrNull(fields.requested_device),
      selectedDevice: textOrNull(fields.selected_device),
      usedFallback: fields.used_fallback === true,
    };
  }
  return { sampleRate: 16000, requestedDevice: null, selectedDevice: null, usedFallback: false };
}

// How long a start still waits for the audio devices to settle after a change; 0 to go.
export function deviceChangeWaitMs(now: number, requestedAt: number, lastChange: number | null): number {
  if (lastChange === null) return 0;
  if (now - requestedAt >= DEVICE_WAIT_CAP_MS) return 0;
  if (now - lastChange >= DEVICE_SETTLE_MS) return 0;
  return Math.min(DEVICE_SETTLE_MS - (now - lastChange), DEVICE_WAIT_CAP_MS - (now - requestedAt));
}

export class Recorder {
  readonly machine = new RecordingStateMachine();
  state: RecordingState = "idle";
  error: string | null = null;
  private samples: LevelSample[] = [];
  private levelStart: number | null = null;
  private lastDeviceChange: number | null = null;
  private loaded = true;
  private readonly abandonedStarts = new AbandonedStarts();

  // `onErrorChange`: told whenever `error` changes, so that the main window's alert follows it.
  constructor(
    private readonly clock: RecorderClock,
    private readonly onErrorChange: () => void = () => undefined,
  ) {
    this.machine.subscribe((state, event) => {
      logRecordingFlow("recording-state-changed", { state, eventType: event.type });
      this.state = state;
      this.mirror(state);
    });
  }

  // Page load: show idle everywhere, then take over a recording the native side still runs.
  // Answers whether it took one over.
  async load(): Promise<boolean> {
    this.mirror("idle");
    let active = false;
    try {
      active = await nativeDictation.isRecordingActive();
    } catch {
      return false;
    }
    if (!active || !this.loaded) return false;
    this.adopt();
    return true;
  }

  unload(): void {
    this.loaded = false;
  }

  noteDeviceChange(): void {
    this.lastDeviceChange = this.clock.now();
  }

  addLevel(rms: unknown): void {
    if (this.machine.getState() !== "recording") return;
    const now = this.clock.now();
    this.levelStart ??= now;
    const value = typeof rms === "number" ? rms : null;
    this.samples.push({ elapsedMs: now - this.levelStart, rms: value, db: dbOfRms(value) });
  }

  async startRecording(options: StartOptions = {}): Promise<number | false> {
    logRecordingFlow("recording-start-requested");
    this.forgetLevels();
    this.setError(null);
    try {
      await this.waitForDevices();
      const result = normalizeStartResult(
        await startWithinLimit(
          () => nativeDictation.startRecording(options.streamPcm ?? false, options.deviceName ?? null),
          this.abandonedStarts,
        ),
      );
      this.levelStart = this.clock.now();
      const { requestedDevice, selectedDevice, usedFallback } = result;
      if (usedFallback && requestedDevice && selectedDevice && requestedDevice !== selectedDevice) {
        options.onDeviceFallback?.({ requestedDevice, actualDevice: selectedDevice });
      }
      logRecordingFlow("recording-started", { requestedDevice, selectedDevice, usedFallback });
      this.machine.send({ type: "START_RECORDING" });
      return result.sampleRate;
    } catch (error) {
      const text = flowErrorText(error);
      if (text.includes("Already recording")) {
        this.adopt();
        return 16000;
      }
      this.setError(text);
      logRecordingFlow("recording-start-failed", { error: text });
      return false;
    }
  }

  async stopRecording(): Promise<StopResult | null> {
    logRecordingFlow("recording-stop-requested");
    this.machine.send({ type: "STOP_RECORDING" });
    try {
      await nativeDictation.setOverlayMode("processing");
    } catch {
      console.warn("Recording overlay mode sync failed");
    }
    try {
      const stop = await nativeDictation.stopRecording();
      const silenceDiagnostics = analyzeSilence(this.samples, stop.duration_secs * 1000);
      const result: StopResult = {
        ...stop,
        peakRms: silenceDiagnostics.peakRms,
        peakDb: silenceDiagnostics.peakDb,
        silenceDiagnostics,
      };
      logRecordingFlow("recording-stop-finished", {
        filePath: stop.file_path,
        durationSecs: stop.duration_secs,
        peakDb: silenceDiagnostics.peakDb,
        totalSampleCount: silenceDiagnostics.totalSampleCount,
        analyzedSampleCount: silenceDiagnostics.analyzedSampleCount,
        usedEdgeTrim: silenceDiagnostics.usedEdgeTrim,
        silenceReason: silenceDiagnostics.reason,
        isSilent: silenceDiagnostics.isSilent,
      });
      return result;
    } catch (error) {
      const text = flowErrorText(error);
      this.setError(text);
      logRecordingFlow("recording-stop-failed", { error: text });
      this.machine.send({ type: "CANCEL" });
      return null;
    }
  }

  async cancel(): Promise<void> {
    try {
      await nativeDictation.cancelRecording();
    } catch {
      // Nothing was recording, or the native side already gave up: idle either way.
    }
    logRecordingFlow("recording-cancelled");
    this.machine.send({ type: "CANCEL" });
    this.forgetLevels();
  }

  // Trouble the recording met and survived, for the main window's alert line until the next start.
  reportProblem(message: string): void {
    this.setError(message);
  }

  completeTranscription(text: string): void {
    this.machine.send({ type: "TRANSCRIPTION_COMPLETE", text });
  }

  failTranscription(error: string): void {
    this.machine.send({ type: "TRANSCRIPTION_ERROR", error });
  }

  private adopt(): void {
    this.setError(null);
    if (this.machine.getState() === "idle") this.machine.send({ type: "START_RECORDING" });
  }

  private setError(error: string | null): void {
    if (this.error === error) return;
    this.error = error;
    this.onErrorChange();
  }

  private forgetLevels(): void {
    this.samples = [];
    this.levelStart = null;
  }

  private async waitForDevices(): Promise<void> {
    const requestedAt = this.clock.now();
    for (;;) {
      const wait = deviceChangeWaitMs(this.clock.now(), requestedAt, this.lastDeviceChange);
      if (wait <= 0) return;
      await this.clock.sleep(wait);
    }
  }

  private mirror(state: RecordingState): void {
    nativeDictation.setTrayStatus(state).catch(() => undefined);
    const mode = state === "recording" ? "recording" : state === "transcribing" ? "processing" : null;
    nativeDictation
      .setOverlayVisible(state !== "idle", mode)
      .catch(() => console.warn("Recording overlay visibility sync failed"));
  }
}
