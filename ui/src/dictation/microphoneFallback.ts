// The microphone a dictation asks for, and what happens when the native side had to fall
// back to the default input: the saved choice is cleared once and the user is told once.
import type { DictationSettings, MicrophoneSelection, Translate } from "./ports";

type Notify = (title: string, text: string) => Promise<boolean>;

export class MicrophoneFallback {
  followedSystemDefaultInput = false;
  private snapshot: MicrophoneSelection | null = null;
  private label: string | null = null;
  private lastAnnounced: string | null = null;
  private pendingClear: { requestedDevice: string; revision: number } | null = null;

  constructor(
    private readonly settings: DictationSettings,
    private readonly notify: Notify,
    private readonly translate: Translate,
  ) {}

  // Takes the selection a start uses; answers the device name to ask for.
  begin(): { deviceName: string | null } {
    this.snapshot = this.settings.microphone();
    this.label = this.snapshot.deviceLabel?.trim() || null;
    this.followedSystemDefaultInput = this.label === null;
    return { deviceName: this.label };
  }

  fellBack({ requestedDevice, actualDevice }: { requestedDevice: string; actualDevice: string }): void {
    this.followedSystemDefaultInput = true;
    this.clearSavedOnce(requestedDevice);
    if (requestedDevice === this.lastAnnounced) return;
    this.lastAnnounced = requestedDevice;
    const t = this.translate;
    void this.notify(
      t("desktop:recording.micFallbackTitle"),
      t("desktop:recording.micFallbackMessage", { requestedDevice, actualDevice }),
    ).then((shown) => {
      // Unseen, it must be announced again next time.
      if (!shown && this.lastAnnounced === requestedDevice) this.lastAnnounced = null;
    });
  }

  selectionChanged(): void {
    this.lastAnnounced = null;
  }

  private clearSavedOnce(requestedDevice: string): void {
    const used = this.snapshot;
    const current = this.settings.microphone();
    // A selection changed during the start is the user's newer choice: leave it alone.
    const unchanged =
      used !== null &&
      current.deviceId === used.deviceId &&
      (current.deviceLabel?.trim() || null) === this.label &&
      current.revision === used.revision;
    const pending = this.pendingClear;
    if (!unchanged || requestedDevice !== this.label) return;
    if (pending && pending.requestedDevice === requestedDevice && pending.revision === current.revision) return;
    const mark = { requestedDevice, revision: current.revision };
    this.pendingClear = mark;
    this.settings
      .clearSavedMicrophone()
      .catch((error: unknown) => console.warn("Failed to clear the unavailable microphone", error))
      .finally(() => {
        if (this.pendingClear === mark) this.pendingClear = null;
      });
  }
}
