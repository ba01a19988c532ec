// The three states of a dictation as the overlay, the tray and the Escape cancel see them.
export type RecordingState = "idle" | "recording" | "transcribing";

export type RecordingEvent =
  | { type: "START_RECORDING" }
  | { type: "STOP_RECORDING" }
  | { type: "CANCEL" }
  | { type: "TRANSCRIPTION_COMPLETE"; text: string }
  | { type: "TRANSCRIPTION_ERROR"; error: string };

export type RecordingStateListener = (state: RecordingState, event: RecordingEvent) => void;

const TRANSITIONS: Record<RecordingState, Partial<Record<RecordingEvent["type"], RecordingState>>> = {
  idle: { START_RECORDING: "recording" },
  recording: { STOP_RECORDING: "transcribing", CANCEL: "idle" },
  transcribing: { TRANSCRIPTION_COMPLETE: "idle", TRANSCRIPTION_ERROR: "idle", CANCEL: "idle" },
};

export class RecordingStateMachine {
  private state: RecordingState = "idle";
  private readonly listeners = new Set<RecordingStateListener>();

  getState(): RecordingState {
    return this.state;
  }

  send(event: RecordingEvent): void {
    const next = TRANSITIONS[this.state][event.type];
    if (next === undefined || next === this.state) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener(next, event);
  }

  subscribe(listener: RecordingStateListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
