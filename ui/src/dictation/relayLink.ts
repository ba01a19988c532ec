// The relay client as the controller uses it, and how one is made for a dictation.
import { logRecordingFlow } from "../flow/recordingFlow";
import { reportRelayTransportEvent } from "../relay/reportTransportEvent";
import { type RelayStartContext, VoiceRelayClient, type VoiceRelayClientOptions } from "../relay/VoiceRelayClient";

export type RelayClientLike = Pick<VoiceRelayClient, "start" | "pushFrame" | "stop" | "abort">;
export type RelayClientFactory = (options: VoiceRelayClientOptions) => RelayClientLike;

export const createVoiceRelayClient: RelayClientFactory = (options) => new VoiceRelayClient(options);

export interface DictationRelayInput {
  relayUrl: string;
  sampleRate: number;
  language?: string;
  token: string | null;
  activeContext: string | null;
  startContext: () => Promise<RelayStartContext>;
}

export function dictationRelayOptions(input: DictationRelayInput): VoiceRelayClientOptions {
  return {
    relayUrl: input.relayUrl,
    sampleRate: input.sampleRate,
    ...(input.language ? { language: input.language } : {}),
    ...(input.token ? { token: input.token } : {}),
    ...(input.activeContext ? { activeContext: input.activeContext } : {}),
    startContext: input.startContext,
    maxConnectAttempts: 3,
    reconnectDelayMs: 250,
    onReconnectAttempt: (attempt, error) => logRecordingFlow("streaming-relay-reconnect", { attempt, error: error.message }),
    onTransportEvent: reportRelayTransportEvent,
  };
}
