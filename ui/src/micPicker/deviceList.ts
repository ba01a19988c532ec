// Keeps the picker's device list fresh: the native list is the authority, the web view's
// list only supplies meter devices. Late refreshes never overwrite newer ones.
import { type BrowserAudioInput, type NativeInputDevice, type PickerDevice, toPickerDevices } from "./devices";

export interface MediaDeviceAccess {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices(): Promise<MediaDeviceInfo[]>;
  addEventListener(type: "devicechange", listener: () => void): void;
  removeEventListener(type: "devicechange", listener: () => void): void;
}

export interface DeviceListSources {
  listNative: () => Promise<NativeInputDevice[]>;
  media: MediaDeviceAccess | null;
}

export function stopStream(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

export class MicrophoneDeviceList {
  private devices: PickerDevice[] = [];
  private readonly listeners = new Set<() => void>();
  private sequence = 0;
  private latest: Promise<boolean> | null = null;
  private active = false;
  private readonly onDeviceChange = () => void this.refresh();

  constructor(private readonly sources: DeviceListSources) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getDevices = (): PickerDevice[] => this.devices;

  async start(): Promise<void> {
    if (this.active) return;
    this.active = true;
    const media = this.sources.media;
    media?.addEventListener("devicechange", this.onDeviceChange);
    // One short stream lets the web view name its devices, so meters can be matched.
    try {
      if (media) stopStream(await media.getUserMedia({ audio: true }));
    } catch {
      // Refused: the list still comes from the native side; meters use the default input.
    }
    if (this.active) await this.refresh();
  }

  // Also discards any refresh in flight.
  stop(): void {
    this.active = false;
    this.sources.media?.removeEventListener("devicechange", this.onDeviceChange);
    this.sequence += 1;
    this.latest = null;
  }

  // Answers whether the list was loaded; a refresh overtaken by a newer one answers the
  // newer one's outcome.
  refresh(): Promise<boolean> {
    const sequence = ++this.sequence;
    const run = this.load().then(
      (devices) => {
        if (sequence !== this.sequence) return this.latest ?? false;
        this.devices = devices;
        for (const listener of this.listeners) listener();
        return true;
      },
      () => (sequence !== this.sequence ? (this.latest ?? false) : false),
    );
    this.latest = run;
    return run;
  }

  private async load(): Promise<PickerDevice[]> {
    const native = await this.sources.listNative();
    return toPickerDevices(native, await this.browserInputs());
  }

  private async browserInputs(): Promise<BrowserAudioInput[]> {
    try {
      const all = (await this.sources.media?.enumerateDevices()) ?? [];
      return all
        .filter((device) => device.kind === "audioinput")
        .map((device) => ({ deviceId: device.deviceId, label: device.label }));
    } catch (error) {
      console.warn("[mic] browser enumeration for live-meter correlation failed; meter will use the system default", error);
      return [];
    }
  }
}
