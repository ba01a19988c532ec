// The picker's live level: six bars from the lower half of the spectrum of one input,
// falling back smoothly between ticks.
import { type MediaDeviceAccess, stopStream } from "./deviceList";

export const BAR_COUNT = 6;
const FFT_SIZE = 256;
const GAIN = 2.6;
const DECAY = 0.72;
const REDUCED_MOTION_TICK_MS = 200;

export const silentBars = (): number[] => new Array<number>(BAR_COUNT).fill(0);

// Bar levels (0 to 1) from byte frequency magnitudes, given the levels shown before.
export function nextBarLevels(bins: ArrayLike<number>, previous: readonly number[]): number[] {
  const used = Math.max(BAR_COUNT, Math.floor(bins.length * 0.5));
  const levels: number[] = [];
  for (let bar = 0; bar < BAR_COUNT; bar += 1) {
    const start = Math.floor((bar * used) / BAR_COUNT);
    const end = Math.max(start + 1, Math.floor(((bar + 1) * used) / BAR_COUNT));
    let sum = 0;
    for (let i = start; i < end; i += 1) sum += bins[i] ?? 0;
    const level = Math.min(1, Math.max(0, (sum / (end - start) / 255) * GAIN));
    levels.push(Math.max((previous[bar] ?? 0) * DECAY, level));
  }
  return levels;
}

export function barHeightPx(level: number): number {
  return 3 + level * 13;
}

export interface MeterEnvironment {
  media: MediaDeviceAccess | null;
  createAudioContext: () => AudioContext;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  prefersReducedMotion: () => boolean;
}

export function browserMeterEnvironment(): MeterEnvironment {
  return {
    media: typeof navigator !== "undefined" ? (navigator.mediaDevices ?? null) : null,
    createAudioContext: () => new AudioContext(),
    requestFrame: (callback) => window.requestAnimationFrame(callback),
    cancelFrame: (handle) => window.cancelAnimationFrame(handle),
    prefersReducedMotion: () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false,
  };
}

// One running meter; stop() may come at any time, also while the stream is being opened.
export class LevelMeter {
  private stopped = false;
  private stream: MediaStream | null = null;
  private source: MediaStreamAudioSourceNode | null = null;
  private context: AudioContext | null = null;
  private frame: number | null = null;
  private interval: ReturnType<typeof setInterval> | null = null;
  private levels = silentBars();

  constructor(
    private readonly environment: MeterEnvironment,
    private readonly onLevels: (levels: number[]) => void,
  ) {}

  async start(meterDeviceId: string | null): Promise<void> {
    try {
      const media = this.environment.media;
      if (!media) throw new Error("no media devices");
      const audio: MediaTrackConstraints | true = meterDeviceId ? { deviceId: { exact: meterDeviceId } } : true;
      const stream = await media.getUserMedia({ audio });
      if (this.stopped) {
        stopStream(stream);
        return;
      }
      this.stream = stream;
      this.context = this.environment.createAudioContext();
      const analyser = this.context.createAnalyser();
      analyser.fftSize = FFT_SIZE;
      this.source = this.context.createMediaStreamSource(stream);
      this.source.connect(analyser);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      const tick = () => {
        analyser.getByteFrequencyData(bins);
        this.levels = nextBarLevels(bins, this.levels);
        this.onLevels(this.levels);
      };
      if (this.environment.prefersReducedMotion()) {
        tick();
        this.interval = setInterval(tick, REDUCED_MOTION_TICK_MS);
      } else {
        const loop = () => {
          tick();
          this.frame = this.environment.requestFrame(loop);
        };
        this.frame = this.environment.requestFrame(loop);
      }
    } catch {
      // A refused or missing input only leaves the bars still.
      this.stop();
    }
  }

  stop(): void {
    this.stopped = true;
    if (this.frame !== null) this.environment.cancelFrame(this.frame);
    if (this.interval !== null) clearInterval(this.interval);
    this.frame = null;
    this.interval = null;
    if (this.stream) stopStream(this.stream);
    this.source?.disconnect();
    void this.context?.close().catch(() => undefined);
    this.stream = null;
    this.source = null;
    this.context = null;
    this.levels = silentBars();
    this.onLevels(this.levels);
  }
}
