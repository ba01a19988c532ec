// The system permissions as the settings page shows them: read when the signed-in window
// starts and each time the window regains focus, so a change made in the system settings
// shows on return.
import { useCallback, useEffect, useRef, useState } from "react";

import { invoke } from "../../../native/bridge";
import type { PermissionKind } from "../../../native/commands";

export interface PermissionStatuses {
  microphone: boolean;
  accessibility: boolean;
}

export interface PermissionsHandle {
  // null until read, and after a failed read.
  statuses: PermissionStatuses | null;
  request: (permission: PermissionKind) => Promise<void>;
  openSettings: (permission: PermissionKind) => Promise<void>;
}

const REREAD_AFTER_REQUEST_MS = 500;

interface NativeStatuses {
  microphone?: unknown;
  accessibility?: unknown;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function usePermissionStatuses(): PermissionsHandle {
  const [statuses, setStatuses] = useState<PermissionStatuses | null>(null);
  const readSequence = useRef(0);

  const read = useCallback(async () => {
    const sequence = ++readSequence.current;
    try {
      const answer = await invoke<NativeStatuses>("get_permission_statuses");
      if (sequence !== readSequence.current) return;
      setStatuses({
        microphone: answer?.microphone === "authorized",
        accessibility: answer?.accessibility === "authorized",
      });
    } catch (error) {
      if (sequence !== readSequence.current) return;
      console.warn("Failed to read the permission statuses", error);
      setStatuses(null);
    }
  }, []);

  useEffect(() => {
    void read();
    const onFocus = () => void read();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [read]);

  const request = useCallback(
    async (permission: PermissionKind) => {
      try {
        await invoke<null>("request_permission", { permission });
        await sleep(REREAD_AFTER_REQUEST_MS);
        await read();
      } catch (error) {
        console.warn(`Failed to request the ${permission} permission`, error);
      }
    },
    [read],
  );

  const openSettings = useCallback(async (permission: PermissionKind) => {
    try {
      await invoke<null>("open_permission_settings", { permission });
    } catch (error) {
      console.warn(`Failed to open the system settings for the ${permission} permission`, error);
    }
  }, []);

  return { statuses, request, openSettings };
}
