// The only code that reaches the native half. Every other module goes through the typed
// wrappers beside this file; tests replace this module with an in-memory double.
import { BRIDGE_UNAVAILABLE } from "./bridgeText";

export { BRIDGE_UNAVAILABLE };

export interface NativeEvent<T> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;
export type CommandArgs = Record<string, unknown>;

interface NativeIpc {
  invoke(name: string, args: CommandArgs): Promise<unknown>;
  listen(event: string, handler: (event: NativeEvent<unknown>) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __ZARN_IPC__?: NativeIpc;
  }
}


function nativeIpc(): NativeIpc {
  const ipc = typeof window === "undefined" ? undefined : window.__ZARN_IPC__;
  if (!ipc) throw BRIDGE_UNAVAILABLE;
  return ipc;
}

// Native failures are plain error strings; keep them as such so that callers can show them.
function asErrorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// Calls a native command; resolves with its JSON result or rejects with its error text.
export async function invoke<T>(name: string, args: CommandArgs = {}): Promise<T> {
  const ipc = nativeIpc();
  try {
    return (await ipc.invoke(name, args)) as T;
  } catch (reason) {
    throw asErrorText(reason);
  }
}

// Attaches a handler to a native event; resolves with the function that detaches it.
export async function listen<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<Unlisten> {
  const ipc = nativeIpc();
  try {
    return await ipc.listen(event, handler as (event: NativeEvent<unknown>) => void);
  } catch (reason) {
    throw asErrorText(reason);
  }
}
