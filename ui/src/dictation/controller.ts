// Turns the native hotkey events into dictations: one toggle at a time, hold-to-talk, the
// automatic stop, the Escape cancel and the cancel on sign-out; late work of a cancelled
// dictation is fenced by the dictation generation. A finished text is still delivered when a
// newer dictation has started meanwhile: the user dictated it, and only a cancel takes it back.
// One controller serves the page for its whole life: it listens while signed out too (a press
// then starts nothing), and the signed-in user is handed in and taken away.
import { logRecordingFlow } from "../flow/recordingFlow";
import { listen } from "../native/bridge";
import { maxDictationSeconds } from "../profiles/voiceUsage";
import { safeUnlisten } from "../native/safeUnlisten";
import { deleteRecordingQuietly, nativeRecordingFiles, type RecordingFiles } from "../relay/recordingFiles";
import { resolveRelayConfig } from "../relay/resolveRelayConfig";
import { requiredFrameSequence, waitForFrameDelivery } from "../relay/waitForFrameDelivery";
import { captureStartApp, captureStopContext, type StartAppCapture } from "./appContext";
import { deliverAfterPageLoss, deliverTranscription, type DeliveryDeps, type DeliveryInput } from "./delivery";
import {
  clearDictationUnderway,
  forgetUndelivered,
  keepUndelivered,
  markDictationUnderway,
  takeInterruptedDictation,
  takeUndeliveredTexts,
  type UnderwayPhase,
} from "./interruptedDictation";
import { keyTimeOf, keyTimeSpan } from "./keyTime";
import { MicrophoneFallback } from "./microphoneFallback";
import { nativeDictation } from "./nativeDictation";
import { showFailureNotice, showPassiveNotice } from "./notices";
import type {
  DictationHistory,
  DictationSettings,
  DictationUser,
  EnhancementMode,
  PowerProfileSession,
  PowerProfileSessions,
  Translate,
} from "./ports";
import { Recorder, type StopResult } from "./recorder";
import {
  inputLostNotice,
  readInputLoss,
  RECORDING_INPUT_LOST_EVENT,
  recordingFileLostNotice,
  TROUBLE_NOTICE_MS,
  type TroubleNotice,
} from "./recordingTrouble";
import { createVoiceRelayClient, dictationRelayOptions, type RelayClientFactory, type RelayClientLike } from "./relayLink";
import { actOnSilence } from "./silenceVerdict";
import type { RecordingState } from "./stateMachine";
import { StreamedAudio } from "./streamedAudio";
import { transcribe, TRANSCRIPTION_TEXTS } from "./transcription";

export const HOLD_TO_TALK_MS = 300;

export interface DictationControllerDeps {
  profiles: PowerProfileSessions;
  settings: DictationSettings;
  history: DictationHistory;
  translate: Translate;
  defaultRelayUrl: string;
  createRelayClient?: RelayClientFactory;
  files?: RecordingFiles;
  reportPasteFallback?: DeliveryDeps["reportPasteFallback"];
  // Monotonic milliseconds, for the hold-to-talk rule and the device wait.
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

type PcmFrame = { data?: unknown; sequence?: unknown } | null | undefined;

interface Press {
  pressedAt: number;
  // The key's own time, when the event carried one (keyTime.ts).
  keyTime?: number;
  startedFromIdle: boolean;
  mode: EnhancementMode;
}

const HOTKEY_EVENTS: [string, "press" | "release", EnhancementMode][] = [
  ["recording-toggle-requested", "press", "faithful"],
  ["recording-released", "release", "faithful"],
  ["recording-formatted-toggle-requested", "press", "formatted"],
  ["recording-formatted-released", "release", "formatted"],
];

export class DictationController {
  readonly recorder: Recorder;
  state: RecordingState = "idle";
  transcriptionError: string | null = null;
  // The last finished text could not be stored in the history.
  historyError: string | null = null;
  lastTranscriptionText: string | null = null;
  // The toggle that runs, if one does.
  private inFlight: "start" | "stop" | null = null;
  // A stop that met a running toggle: a hold-to-talk release, or a press or the automatic stop
  // that met a start (the user sees the overlay recording from the press on, so that stop must
  // not be lost). At most one is kept; it stops the recording that toggle leaves, if any.
  private deferredStop = false;
  private lastPress: Press | null = null;
  private generation = 0;
  // Every dictation up to this generation was cancelled by a sign-out: nothing of it is delivered.
  private discardedThrough = -1;
  // Deliveries run one after another, in the order their texts arrived: the texts land in the
  // order they were dictated, and a paste never waits out its time limit behind another one.
  private deliveries: Promise<void> = Promise.resolve();
  private deliveryCount = 0;
  private toggleCount = 0;
  private relay: RelayClientLike | null = null;
  private lastPcmSequence = -1;
  // Frames of a streaming recording whose native start has not answered yet: the native side
  // may deliver its first frames before that answer, and they belong to the relay client the
  // answer creates. Null while no streaming start is in flight.
  private framesBeforeRelay: PcmFrame[] | null = null;
  // The running streaming recording's audio, for an upload when its files could not be kept.
  private streamed: StreamedAudio | null = null;
  private session: PowerProfileSession | null = null;
  private user: DictationUser | null = null;
  private autoStopTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly microphone: MicrophoneFallback;
  private readonly deps: DictationControllerDeps;
  private readonly now: () => number;
  private readonly files: RecordingFiles;
  private readonly changeListeners = new Set<() => void>();

  constructor(deps: DictationControllerDeps) {
    this.deps = deps;
    this.now = deps.now ?? (() => performance.now());
    this.files = deps.files ?? nativeRecordingFiles;
    const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
    this.recorder = new Recorder({ now: this.now, sleep }, () => this.changed());
    this.microphone = new MicrophoneFallback(deps.settings, (title, text) => showPassiveNotice(title, text), deps.translate);
    this.recorder.machine.subscribe((state) => this.onRecorderState(state));
  }

  // Subscribes to the native events for as long as the main window's frame shows; answers the
  // function that ends it all.
  attach(): () => void {
    const registrations: [Promise<() => void>, string][] = [];
    const on = <T>(event: string, handler: (payload: T) => void) => {
      const registration = listen<T>(event, (message) => handler(message.payload));
      registration.catch((error: unknown) => console.warn(`Failed to listen to "${event}"`, error));
      registrations.push([registration, event]);
    };
    for (const [event, kind, mode] of HOTKEY_EVENTS) {
      on(event, (payload) => (kind === "press" ? this.press(mode, keyTimeOf(payload)) : this.release(mode, keyTimeOf(payload))));
    }
    on("recording-cancel-requested", () => void this.escapeCancel());
    on<{ rms?: unknown }>("audio-level", (payload) => this.recorder.addLevel(payload?.rms));
    on<PcmFrame>("audio-pcm-frame", (payload) => this.forwardFrame(payload));
    on<unknown>(RECORDING_INPUT_LOST_EVENT, (payload) => this.inputLost(payload));
    const recovered = this.deps.profiles.recover();
    if (recovered) {
      logRecordingFlow("power-profile-session-recovered", {
        profileId: recovered.profileId,
        profileName: recovered.profileName,
        matchSource: recovered.matchSource,
        bundleId: recovered.bundleId,
        websiteDomain: recovered.websiteDomain,
      });
    }
    // The audio devices settle for a moment after a change; the next start waits for that.
    const devices = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
    const onDeviceChange = () => this.recorder.noteDeviceChange();
    devices?.addEventListener?.("devicechange", onDeviceChange);
    this.followEscapeCancel("idle");
    this.makeGoodOnLostPage();
    return () => {
      this.recorder.unload();
      this.clearAutoStop();
      devices?.removeEventListener?.("devicechange", onDeviceChange);
      for (const [registration, event] of registrations) safeUnlisten(registration, event);
    };
  }

  // For the page: told after every change of what it shows (state, errors, last text).
  onChange(listener: () => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  // From sign-in on, presses dictate for this user.
  signIn(user: DictationUser): void {
    this.user = user;
  }

  // Leaving the signed-in state: a running dictation is cancelled and presses start nothing.
  // The account's last text and the service's last word on it go too: the next account to sign
  // in on this page must not find them on the settings page or the alert line.
  signOut(): Promise<void> {
    this.user = null;
    this.lastTranscriptionText = null;
    this.transcriptionError = null;
    this.changed();
    return this.cancelForSignOut();
  }

  // The settings page reports a microphone the user picked.
  microphoneSelectionChanged(): void {
    this.microphone.selectionChanged();
  }

  press(mode: EnhancementMode, keyTime?: number): void {
    this.lastPress = { pressedAt: this.now(), keyTime, startedFromIdle: this.state === "idle", mode };
    void this.toggle(mode);
  }

  // The hold is measured between the keys' own times when both events carry one: the page's
  // clock would count a busy page's late release as a longer hold.
  release(mode: EnhancementMode, keyTime?: number): void {
    const press = this.lastPress;
    if (!press || press.mode !== mode) return;
    this.lastPress = null;
    const heldMs =
      press.keyTime !== undefined && keyTime !== undefined ? keyTimeSpan(press.keyTime, keyTime) : this.now() - press.pressedAt;
    if (!press.startedFromIdle || heldMs < HOLD_TO_TALK_MS) return;
    if (this.inFlight) this.deferredStop = true;
    else if (this.state === "recording") void this.toggle();
  }

  async toggle(mode?: EnhancementMode): Promise<void> {
    const user = this.user;
    const signedIn = user?.account.isSignedIn() ?? false;
    logRecordingFlow("toggle-requested", { authenticated: signedIn, state: this.state });
    if (!user || !signedIn) return;
    if (user.isCapturingHotkey()) {
      logRecordingFlow("toggle-ignored-capturing-hotkey");
      return;
    }
    if (this.inFlight) {
      this.meetRunningToggle();
      return;
    }
    this.inFlight = this.state === "idle" ? "start" : "stop";
    this.toggleCount += 1;
    try {
      if (this.state === "idle") {
        logRecordingFlow("toggle-start-recording");
        await this.start(mode ?? "faithful", user);
      } else if (this.state === "recording") {
        logRecordingFlow("toggle-stop-recording");
        await this.stop(user);
      } else {
        logRecordingFlow("toggle-ignored-transcribing");
      }
    } catch (error) {
      console.warn("Dictation toggle failed", error);
    } finally {
      this.inFlight = null;
      // Whatever way the toggle ended, a dictation that did not get going is not under way.
      if (this.recorder.state === "idle") clearDictationUnderway();
      if (this.deferredStop) {
        this.deferredStop = false;
        if (this.state === "recording") void this.toggle();
      }
    }
  }

  // A press or the automatic stop while a toggle runs: kept when it meets a start, as the stop
  // of the recording that start is bringing up; dropped during a stop or a transcription, and
  // when a stop is kept already.
  private meetRunningToggle(): void {
    if (this.inFlight === "start" && !this.deferredStop) {
      this.deferredStop = true;
      logRecordingFlow("toggle-deferred-in-flight", { state: this.state });
    } else {
      logRecordingFlow("toggle-ignored-in-flight", { state: this.state });
    }
  }

  // The recording's microphone went away. When another input took over, the user is told as
  // at a start that fell back; otherwise the recording ends as a stop ends it, so that what was
  // captured is transcribed and delivered, and the user is told why it ended.
  private inputLost(payload: unknown): void {
    const loss = readInputLoss(payload);
    if (!loss) return;
    logRecordingFlow("recording-input-lost", { ...loss });
    if (loss.usedFallback) {
      if (loss.selectedDevice && loss.selectedDevice !== loss.lostDevice) {
        this.microphone.fellBack({ requestedDevice: loss.lostDevice, actualDevice: loss.selectedDevice });
      }
      return;
    }
    // The native start may still be answering: its recording is the one that lost its input.
    if (this.recorder.state !== "recording" && this.inFlight !== "start") return;
    this.tellTrouble(inputLostNotice(this.deps.translate, loss.reason));
    if (this.inFlight) this.meetRunningToggle();
    else void this.toggle();
  }

  private tellTrouble({ title, notice, alert }: TroubleNotice): void {
    this.recorder.reportProblem(alert);
    void showPassiveNotice(title, notice, TROUBLE_NOTICE_MS);
  }

  // Double Escape while recording: everything of this dictation goes away.
  async escapeCancel(): Promise<void> {
    this.dropRelay();
    this.streamed = null;
    this.endSession();
    await this.recorder.cancel();
  }

  // The same as the Escape cancel, and no late work of the running dictation (upload, paste,
  // history) may go on under a revoked token.
  private async cancelForSignOut(): Promise<void> {
    this.discardedThrough = this.generation;
    this.generation += 1;
    if (this.recorder.state === "idle" && this.inFlight === null) {
      this.endSession();
      return;
    }
    await this.escapeCancel();
  }

  private isCurrent = (generation: number) => generation === this.generation;
  private isDiscarded = (generation: number) => generation <= this.discardedThrough;

  private async start(mode: EnhancementMode, user: DictationUser): Promise<void> {
    // From the press on, a page that goes away has a dictation to name to the user.
    markDictationUnderway("recording");
    this.setTranscriptionError(null);
    this.setHistoryError(null);
    const generationBefore = this.generation;
    const nextGeneration = generationBefore + 1;
    const capture = captureStartApp();
    const { account } = user;
    const usage = account.voiceUsage();
    const taigiVoiceEnabled = usage?.taigiVoiceEnabled ?? false;
    const relayConfig = resolveRelayConfig(usage?.sttMode, usage?.voiceRelayUrl, this.deps.defaultRelayUrl);
    const token = relayConfig.enabled ? account.accessToken() : null;
    const microphone = this.microphone.begin();
    // The previous dictation's client must not receive this recording's frames.
    this.dropRelay();
    this.framesBeforeRelay = relayConfig.enabled ? [] : null;
    this.streamed = relayConfig.enabled ? new StreamedAudio() : null;
    const sampleRate = await this.recorder.startRecording({
      streamPcm: relayConfig.enabled,
      deviceName: microphone.deviceName,
      onDeviceFallback: (fallback) => this.microphone.fellBack(fallback),
    });
    const earlyFrames = this.framesBeforeRelay ?? [];
    this.framesBeforeRelay = null;
    if (sampleRate === false) {
      this.endSession();
      this.streamed = null;
      clearDictationUnderway();
      this.setState("idle");
      if (this.recorder.error) showFailureNotice("start", this.recorder.error);
      return;
    }
    if (this.generation !== generationBefore) {
      // Signed out while the native start ran: the recording must not outlive the session.
      await this.recorder.cancel();
      return;
    }
    this.generation = nextGeneration;
    this.setState("recording");

    if (relayConfig.enabled) {
      this.lastPcmSequence = -1;
      const relay = (this.deps.createRelayClient ?? createVoiceRelayClient)(
        dictationRelayOptions({
          relayUrl: relayConfig.relayUrl,
          sampleRate,
          language: this.deps.settings.dictationLanguage(taigiVoiceEnabled),
          token,
          activeContext: account.activeContextKey(),
          startContext: async () => {
            const app = await capture;
            return { bundleId: app.bundleId, websiteDomain: app.websiteDomain, contextText: app.contextBefore };
          },
        }),
      );
      this.relay = relay;
      relay.start().catch(() => console.warn("Voice relay start failed; will fall back to batch on stop"));
      for (const frame of earlyFrames) this.forwardFrame(frame);
    }
    const app = await capture;
    // A cancel while the focused program was asked has ended this dictation already.
    if (this.generation !== nextGeneration || this.recorder.state !== "recording") return;
    this.beginSession(user, app, mode, taigiVoiceEnabled);
  }

  private beginSession(user: DictationUser, app: StartAppCapture, mode: EnhancementMode, taigiVoiceEnabled: boolean): void {
    const session = user.beginSession({
      app: { bundleId: app.bundleId, websiteDomain: app.websiteDomain },
      forcedEnhancementMode: mode,
      taigiVoiceEnabled,
    });
    this.session = session;
    logRecordingFlow("power-profile-session-started", {
      profileId: session.profileId,
      profileName: session.profileName,
      matchSource: session.matchSource,
      bundleId: session.bundleId ?? app.bundleId,
      websiteDomain: session.websiteDomain ?? app.websiteDomain,
      dictionaryIds: session.effective.dictionaryIds,
      dictionaryNames: session.dictionaryNames,
      effectiveLanguage: session.effective.language,
      pasteAfterTranscription: session.effective.pasteAfterTranscription,
    });
  }

  private async stop(user: DictationUser): Promise<void> {
    const generation = this.generation;
    this.setState("transcribing");
    let relay = this.relay;
    let stopResult: StopResult | null;
    let stopContext;
    try {
      [stopContext, stopResult] = await Promise.all([captureStopContext(), this.recorder.stopRecording()]);
    } catch (error) {
      this.dropRelay(relay);
      throw error;
    }
    if (!this.isCurrent(generation)) {
      // Cancelled (signed out) while the native stop ran: its files must not stay behind.
      await deleteRecordingQuietly(this.files, stopResult?.file_path);
      await deleteRecordingQuietly(this.files, stopResult?.raw_file_path);
      return;
    }
    const session =
      this.session ??
      user.beginSession({
        app: null,
        forcedEnhancementMode: null,
        taigiVoiceEnabled: user.account.voiceUsage()?.taigiVoiceEnabled ?? false,
      });
    this.session = session;
    logRecordingFlow("toggle-stop-recording-resolved", { hasResult: stopResult !== null });
    if (!stopResult) {
      this.dropRelay(relay);
      this.endSession();
      this.setState("idle");
      if (this.recorder.error) showFailureNotice("stop", this.recorder.error);
      return;
    }
    if (relay && !(await this.frameBarrier(stopResult))) {
      this.dropRelay(relay);
      relay = null;
    }
    if (relay && stopResult.final_pcm_frame) relay.pushFrame(stopResult.final_pcm_frame);
    const streamed = this.streamed;
    this.streamed = null;
    if (streamed && stopResult.final_pcm_frame) streamed.add(stopResult.final_pcm_frame);
    const sampleRate = stopResult.sample_rate ?? 16000;
    // The recording files are gone, but the audio streamed to the relay still makes the text.
    if (stopResult.files_error) this.tellTrouble(recordingFileLostNotice(this.deps.translate, stopResult.files_error));

    const silent = await actOnSilence(stopResult, {
      generation,
      toggleCount: this.toggleCount,
      followedSystemDefaultInput: this.microphone.followedSystemDefaultInput,
      files: this.files,
      translate: this.deps.translate,
      isStillCurrent: (gen, count) => gen === this.generation && count === this.toggleCount,
      onSilent: () => {
        this.dropRelay(relay);
        relay = null;
      },
      finish: () => {
        this.setState("idle");
        this.recorder.completeTranscription("");
        this.endSession();
      },
    });
    if (silent) return;

    await transcribe(
      {
        generation,
        filePath: stopResult.file_path,
        rawFilePath: stopResult.files_error ? null : stopResult.raw_file_path,
        ...(stopResult.files_error
          ? { filesLost: { keptAudio: () => (streamed && !streamed.empty ? streamed.takeWav(sampleRate) : null) } }
          : {}),
        relay,
        stopContext,
        session,
      },
      {
        account: user.account,
        files: this.files,
        isCurrent: this.isCurrent,
        setTranscriptionError: (message) => this.setTranscriptionError(message),
        showFailureNotice: (message) => showFailureNotice("transcription", message),
        setLastTranscriptionText: (text) => {
          this.lastTranscriptionText = text;
          this.changed();
        },
        finish: (outcome) => {
          this.setState("idle");
          if ("text" in outcome) this.recorder.completeTranscription(outcome.text);
          else this.recorder.failTranscription(outcome.error);
        },
        endSession: () => this.endSession(),
        addHistoryEntry: (text, audioSourcePath) => this.deps.history.addHistoryEntry({ text, audioSourcePath }),
        historyEntryNotSaved: (reason) => {
          logRecordingFlow("toggle-history-not-saved", { reason });
          this.setHistoryError(this.deps.translate("desktop:recording.historyNotSavedMessage", { reason }));
        },
        showNoSpeechNotice: () => {
          const t = this.deps.translate;
          void showPassiveNotice(t("desktop:recording.noSpeechTitle"), t("desktop:recording.noSpeechMessage"));
        },
        deliver: (input) => this.queueDelivery(input),
      },
    );
    if (relay && this.relay === relay) this.relay = null;
  }

  // Waits until the relay client has been handed every frame the native stop says exists.
  private async frameBarrier(stop: StopResult): Promise<boolean> {
    const required = requiredFrameSequence(stop);
    if (required === null) return true;
    const delivered = await waitForFrameDelivery(() => this.lastPcmSequence, required, {
      now: this.now,
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    });
    if (!delivered) {
      logRecordingFlow("streaming-pcm-delivery-barrier-timeout", {
        requiredSequence: required,
        receivedSequence: this.lastPcmSequence,
      });
    }
    return delivered;
  }

  // Deliveries run one after another. Until its delivery has ended, a text is kept in the
  // page's storage: should the page go away meanwhile, the page that comes back copies it.
  private queueDelivery(input: DeliveryInput): void {
    this.deliveryCount += 1;
    const id = String(this.deliveryCount);
    keepUndelivered({ id, text: input.text });
    const deps = { isDiscarded: this.isDiscarded, reportPasteFallback: this.deps.reportPasteFallback };
    this.deliveries = this.deliveries
      .then(() => deliverTranscription(input, deps))
      .catch((error: unknown) => console.warn("Transcription delivery failed", error))
      .finally(() => forgetUndelivered(id));
  }

  private forwardFrame(payload: PcmFrame): void {
    if (this.framesBeforeRelay) {
      this.framesBeforeRelay.push(payload);
      return;
    }
    if (this.streamed && typeof payload?.data === "string") this.streamed.add(payload.data);
    const relay = this.relay;
    if (!relay || typeof payload?.data !== "string") return;
    if (typeof payload.sequence === "number") {
      const expected = this.lastPcmSequence + 1;
      if (payload.sequence !== expected) {
        // A lost frame would leave a hole in the streamed audio: the stop uploads the file instead.
        logRecordingFlow("streaming-pcm-sequence-gap", { expectedSequence: expected, receivedSequence: payload.sequence });
        this.dropRelay(relay);
        return;
      }
      this.lastPcmSequence = payload.sequence;
    }
    relay.pushFrame(payload.data);
  }

  // At page load: what the page before this one left undone when it went away. Its texts that
  // were in but not delivered are copied, as a paste that failed would be; a dictation it was
  // running is lost (the native side ended its recording and removed its files), and the user
  // is told once. A recording the native side still runs (the page was replaced, not ended) is
  // taken over instead: that dictation goes on.
  private makeGoodOnLostPage(): void {
    const interrupted = takeInterruptedDictation();
    const undelivered = takeUndeliveredTexts();
    if (undelivered.length > 0) {
      logRecordingFlow("toggle-undelivered-recovered", { count: undelivered.length });
      this.deliveries = this.deliveries
        .then(() => deliverAfterPageLoss(undelivered))
        .catch((error: unknown) => console.warn("Transcription delivery failed", error));
    }
    const loaded = this.recorder.load();
    if (interrupted === "transcribing") this.tellDictationInterrupted(interrupted);
    else if (interrupted === "recording") {
      void loaded.then((adopted) => {
        if (!adopted) this.tellDictationInterrupted(interrupted);
      });
    }
  }

  private tellDictationInterrupted(phase: UnderwayPhase): void {
    const message = phase === "recording" ? TRANSCRIPTION_TEXTS.interruptedRecording : TRANSCRIPTION_TEXTS.interrupted;
    logRecordingFlow("toggle-transcription-interrupted", { phase });
    this.setTranscriptionError(message);
    showFailureNotice("transcription", message);
  }

  private onRecorderState(state: RecordingState): void {
    if (state === "idle") clearDictationUnderway();
    else markDictationUnderway(state);
    this.setState(state);
    this.followEscapeCancel(state);
    this.clearAutoStop();
    if (state === "recording") this.armAutoStop();
  }

  // The double-Escape cancel is armed only while recording.
  private followEscapeCancel(state: RecordingState): void {
    if (state === "recording") {
      nativeDictation.enableEscapeCancel().catch(() => undefined);
    } else {
      nativeDictation.disableEscapeCancel().catch(() => undefined);
      nativeDictation.hideEscapeCancelNotification().catch(() => undefined);
    }
  }

  private armAutoStop(): void {
    const limitMs = maxDictationSeconds(this.user?.account.voiceUsage() ?? null) * 1000;
    this.autoStopTimer = setTimeout(() => {
      this.autoStopTimer = null;
      logRecordingFlow("recording-auto-stop-max-duration");
      void this.toggle();
    }, limitMs);
  }

  private clearAutoStop(): void {
    if (this.autoStopTimer !== null) clearTimeout(this.autoStopTimer);
    this.autoStopTimer = null;
  }

  // Aborts the given relay client (the current one by default) and forgets it if current.
  private dropRelay(relay: RelayClientLike | null = this.relay): void {
    relay?.abort();
    if (relay && this.relay === relay) this.relay = null;
  }

  private endSession(): void {
    this.session = null;
    this.deps.profiles.end();
  }

  private setState(state: RecordingState): void {
    this.state = state;
    this.changed();
  }

  private setTranscriptionError(message: string | null): void {
    this.transcriptionError = message;
    this.changed();
  }

  private setHistoryError(message: string | null): void {
    if (this.historyError === message) return;
    this.historyError = message;
    this.changed();
  }

  private changed(): void {
    for (const listener of [...this.changeListeners]) listener();
  }
}
