import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";

import type { AccountClient } from "../account/client";
import { DemoDictation, type DemoDictationState } from "./demoDictation";

const IDLE: DemoDictationState = { phase: "idle", text: "", errorKind: null };
const noSubscription = () => () => undefined;

export interface DemoDictationHandle extends DemoDictationState {
  toggle: () => void;
}

// The practice dictation for as long as the wizard shows; it listens to the hotkey only
// while `active` (the practice step).
export function useDemoDictation(options: {
  active: boolean;
  client: AccountClient;
  defaultRelayUrl: string;
  onSuccess: () => void;
}): DemoDictationHandle {
  const { active, client, defaultRelayUrl } = options;
  const onSuccess = useRef(options.onSuccess);
  useLayoutEffect(() => {
    onSuccess.current = options.onSuccess;
  });
  const [demo, setDemo] = useState<DemoDictation | null>(null);

  useEffect(() => {
    const created = new DemoDictation({ client, defaultRelayUrl, onSuccess: () => onSuccess.current() });
    setDemo(created);
    return () => created.goAway();
  }, [client, defaultRelayUrl, onSuccess]);

  useEffect(() => {
    demo?.setActive(active);
  }, [demo, active]);

  const state = useSyncExternalStore(demo?.subscribe ?? noSubscription, demo?.getState ?? (() => IDLE));
  return { ...state, toggle: demo?.toggle ?? (() => undefined) };
}
