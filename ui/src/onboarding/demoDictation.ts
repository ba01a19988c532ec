// The practice dictation of the wizard, for a user who has no account yet: the same native
// recording and the same relay client as a real dictation, but with an anonymous demo token,
// the anonymous upload as the fallback, always the formatted enhancement, and nothing pasted.
import { nativeDictation, type NativeStopResult } from "../dictation/nativeDictation";
import { normalizeStartResult } from "../dictation/recorder";
import { createVoiceRelayClient, type RelayClientFactory, type RelayClientLike } from "../dictation/relayLink";
import { invoke, listen, type Unlisten } from "../native/bridge";
import { safeUnlisten } from "../native/safeUnlisten";
import type { AccountClient } from "../account/client";
import { deleteRecordingQuietly, nativeRecordingFiles, type RecordingFiles } from "../relay/recordingFiles";
import { reportRelayTransportEvent } from "../relay/reportTransportEvent";
import { resolveRelayConfig } from "../relay/resolveRelayConfig";
import { transcriptText } from "../relay/transcriptText";
import { requiredFrameSequence, waitForFrameDelivery } from "../relay/waitForFrameDelivery";
import { Observable } from "./observable";

export const DEMO_AUTO_STOP_MS = 85_000;
export const DEMO_UPLOAD_TIMEOUT_MS = 30_000;
export const DEMO_TOKEN_PATH = "/api/v1/voice-demo/token";
export const DEMO_UPLOAD_PATH = "/api/v1/anonymous-demos";

export type DemoPhase = "idle" | "recording" | "processing" | "done" | "error";
export type DemoErrorKind = "noSpeech" | "generic";

export interface DemoDictationState {
  phase: DemoPhase;
  text: string;
  errorKind: DemoErrorKind | null;
}

export interface DemoDictationDeps {
  // The account service client that sends no sign-in.
  client: AccountClient;
  defaultRelayUrl: string;
  onSuccess: () => void;
  createRelayClient?: RelayClientFactory;
  files?: RecordingFiles;
}

interface DemoToken {
  token?: unknown;
  relayUrl?: unknown;
}

interface Transcript {
  text: string;
  noSpeech: boolean;
}

export class DemoDictation extends Observable<DemoDictationState> {
  private relay: RelayClientLike | null = null;
  private frameListener: Promise<Unlisten> | null = null;
  private lastSequence = -1;
  private autoStop: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private starting = false;
  private stopping = false;
  private gone = false;
  private active = false;
  private triggerListener: Promise<Unlisten> | null = null;
  private readonly deps: DemoDictationDeps;
  private readonly createRelayClient: RelayClientFactory;
  private readonly files: RecordingFiles;

  constructor(deps: DemoDictationDeps) {
    super({ phase: "idle", text: "", errorKind: null });
    this.deps = deps;
    this.createRelayClient = deps.createRelayClient ?? createVoiceRelayClient;
    this.files = deps.files ?? nativeRecordingFiles;
  }

  readonly toggle = (): void => {
    if (this.starting) return;
    const { phase } = this.getState();
    if (phase === "recording") void this.stop();
    else if (phase !== "processing") void this.start();
  };

  // The practice step shows: the recording hotkey toggles the demo (modifier-key triggers
  // need the native modifier listener). Leaving the step cancels whatever runs.
  setActive(active: boolean): void {
    this.active = active;
    if (active) {
      if (this.triggerListener) return;
      invoke("ensure_hotkey_modifier_listener").catch(() => undefined);
      // A press that arrives while the detach is on its way must not start a recording.
      this.triggerListener = listen("recording-toggle-requested", () => {
        if (this.active) this.toggle();
      });
      this.triggerListener.catch((error: unknown) => console.warn("Failed to listen to the recording hotkey", error));
      return;
    }
    if (this.triggerListener) safeUnlisten(this.triggerListener, "recording-toggle-requested");
    this.triggerListener = null;
    const { phase } = this.getState();
    if (this.starting || phase === "recording" || phase === "processing") {
      this.clearAutoStop();
      this.tearDownStreaming();
      this.cancelNative();
      this.update({ phase: "idle" });
    }
  }

  // The wizard closes: nothing may touch the state any more.
  goAway(): void {
    this.gone = true;
    this.active = false;
    if (this.triggerListener) safeUnlisten(this.triggerListener, "recording-toggle-requested");
    this.triggerListener = null;
    this.clearAutoStop();
    this.tearDownStreaming();
    this.cancelNative();
  }

  private async start(): Promise<void> {
    const { phase } = this.getState();
    if (this.starting || phase === "recording" || phase === "processing") return;
    this.starting = true;
    const generation = ++this.generation;
    const stale = () => generation !== this.generation || this.gone;
    this.update({ errorKind: null, text: "" });
    try {
      const relayStart = await this.demoRelay();
      if (stale()) return;
      let sampleRate: number;
      try {
        sampleRate = normalizeStartResult(await nativeDictation.startRecording(relayStart !== null, null)).sampleRate;
      } catch (error) {
        // A recording left running (an earlier page, a crash) blocks every start until cancelled.
        if (String(error).includes("Already recording")) this.cancelNative();
        if (!stale()) this.update({ errorKind: "generic", phase: "error" });
        return;
      }
      if (stale()) {
        this.cancelNative();
        return;
      }
      if (relayStart) {
        const attached = await this.attachRelay(relayStart, sampleRate, stale);
        if (!attached) return;
      }
      this.update({ phase: "recording" });
      this.autoStop = setTimeout(() => {
        this.autoStop = null;
        void this.stop();
      }, DEMO_AUTO_STOP_MS);
    } catch (error) {
      console.warn("The practice dictation could not start", error);
      this.cancelNative();
      this.tearDownStreaming();
      if (!this.gone) this.update({ errorKind: "generic", phase: "error" });
    } finally {
      this.starting = false;
    }
  }

  // A relay address and token for this dictation, or null to record for the upload only.
  private async demoRelay(): Promise<{ relayUrl: string; token: string } | null> {
    try {
      const answer = await this.deps.client.request<DemoToken>(DEMO_TOKEN_PATH, { method: "POST" });
      const token = typeof answer?.token === "string" ? answer.token : "";
      const serverUrl = typeof answer?.relayUrl === "string" ? answer.relayUrl : null;
      const { relayUrl } = resolveRelayConfig("realtime", serverUrl, this.deps.defaultRelayUrl);
      return relayUrl && token ? { relayUrl, token } : null;
    } catch (error) {
      console.warn("No demo token; the practice dictation is uploaded instead", error);
      return null;
    }
  }

  private async attachRelay(
    relayStart: { relayUrl: string; token: string },
    sampleRate: number,
    stale: () => boolean,
  ): Promise<boolean> {
    const client = this.createRelayClient({
      relayUrl: relayStart.relayUrl,
      sampleRate,
      token: relayStart.token,
      maxConnectAttempts: 3,
      reconnectDelayMs: 250,
      onTransportEvent: reportRelayTransportEvent,
    });
    this.lastSequence = -1;
    const registration = listen<{ data?: unknown; sequence?: unknown }>("audio-pcm-frame", (message) =>
      this.forwardFrame(message.payload),
    );
    await registration;
    if (stale()) {
      safeUnlisten(registration, "audio-pcm-frame");
      client.abort();
      this.cancelNative();
      return false;
    }
    this.relay = client;
    this.frameListener = registration;
    client.start().catch(() => {
      if (this.relay === client) this.relay = null;
      client.abort();
    });
    return true;
  }

  // A gap in the frames would leave a hole in the streamed audio: the rest of this
  // dictation goes by upload.
  private forwardFrame(payload: { data?: unknown; sequence?: unknown } | undefined): void {
    const relay = this.relay;
    if (!relay) return;
    const sequence = payload?.sequence;
    if (typeof sequence === "number") {
      if (sequence !== this.lastSequence + 1) {
        relay.abort();
        this.relay = null;
        return;
      }
      this.lastSequence = sequence;
    }
    if (typeof payload?.data === "string") relay.pushFrame(payload.data);
  }

  private async stop(): Promise<void> {
    if (this.getState().phase !== "recording" || this.stopping) return;
    this.clearAutoStop();
    this.stopping = true;
    this.update({ phase: "processing" });
    let stopped: NativeStopResult | null = null;
    try {
      stopped = await nativeDictation.stopRecording();
      await this.deliverLastFrames(stopped);
    } catch (error) {
      // Without the native answer there is no file to upload.
      console.warn("The practice recording did not stop cleanly", error);
    }
    if (this.frameListener) safeUnlisten(this.frameListener, "audio-pcm-frame");
    this.frameListener = null;
    try {
      const transcript = await this.transcribe(stopped);
      if (this.gone) return;
      if (!transcript) this.update({ errorKind: "generic", phase: "error" });
      else if (transcript.noSpeech || !transcript.text) this.update({ errorKind: "noSpeech", phase: "error" });
      else {
        this.update({ text: transcript.text, errorKind: null, phase: "done" });
        this.deps.onSuccess();
      }
    } catch (error) {
      console.warn("The practice dictation failed", error);
      if (!this.gone) this.update({ errorKind: "generic", phase: "error" });
    } finally {
      if (stopped) {
        await deleteRecordingQuietly(this.files, stopped.file_path);
        await deleteRecordingQuietly(this.files, stopped.raw_file_path);
      }
      this.stopping = false;
    }
  }

  private async deliverLastFrames(stopped: NativeStopResult): Promise<void> {
    const relay = this.relay;
    if (!relay) return;
    const required = requiredFrameSequence(stopped);
    if (required !== null && !(await waitForFrameDelivery(() => this.lastSequence, required))) {
      relay.abort();
      if (this.relay === relay) this.relay = null;
    }
    if (this.relay && stopped.final_pcm_frame) this.relay.pushFrame(stopped.final_pcm_frame);
  }

  // The relay's text when it answers; otherwise the recording file by anonymous upload.
  // Null when there is neither.
  private async transcribe(stopped: NativeStopResult | null): Promise<Transcript | null> {
    const relay = this.relay;
    this.relay = null;
    if (relay) {
      try {
        const result = await relay.stop({ enhancementMode: "formatted" });
        return { text: result.text.trim(), noSpeech: result.status === "noise" };
      } catch (error) {
        console.warn("The relay gave no text; uploading the practice recording", error);
        relay.abort();
      }
    }
    return stopped ? this.upload(stopped.file_path) : null;
  }

  private async upload(filePath: string): Promise<Transcript> {
    const bytes = await this.files.read(filePath);
    const form = new FormData();
    form.append("audio", new Blob([bytes as BlobPart], { type: "audio/wav" }), "recording.wav");
    const answer = await this.deps.client.upload<{ demo?: { text?: unknown } }>(DEMO_UPLOAD_PATH, form, {
      timeoutMs: DEMO_UPLOAD_TIMEOUT_MS,
    });
    const text = typeof answer?.demo?.text === "string" ? transcriptText(answer.demo.text).trim() : "";
    return { text, noSpeech: false };
  }

  private tearDownStreaming(): void {
    this.generation += 1;
    if (this.frameListener) safeUnlisten(this.frameListener, "audio-pcm-frame");
    this.frameListener = null;
    this.relay?.abort();
    this.relay = null;
    this.lastSequence = -1;
  }

  private clearAutoStop(): void {
    if (this.autoStop !== null) clearTimeout(this.autoStop);
    this.autoStop = null;
  }

  private cancelNative(): void {
    nativeDictation.cancelRecording().catch(() => undefined);
  }
}
