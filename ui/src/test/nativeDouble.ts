// In-memory stand-in for the native bridge: tests script command answers, emit events and
// read back the calls the pages made. It has the same exports as ../native/bridge.
import type { CommandArgs, NativeEvent, Unlisten } from "../native/bridge";

export { BRIDGE_UNAVAILABLE } from "../native/bridgeText";
export type { CommandArgs, NativeEvent, Unlisten } from "../native/bridge";

type CommandHandler = (args: CommandArgs) => unknown;
type EventHandler = (event: NativeEvent<unknown>) => void;

export interface RecordedCall {
  name: string;
  args: CommandArgs;
}

const commandHandlers = new Map<string, CommandHandler>();
const eventHandlers = new Map<string, Set<EventHandler>>();
const recordedCalls: RecordedCall[] = [];
let failingUnlisten: string | null = null;

export const nativeDouble = {
  // Answers `name` with the handler's result; a thrown value becomes the rejection.
  handle(name: string, handler: CommandHandler) {
    commandHandlers.set(name, handler);
  },
  emit(event: string, payload: unknown) {
    for (const handler of [...(eventHandlers.get(event) ?? [])]) handler({ event, payload });
  },
  calls(name?: string): RecordedCall[] {
    return recordedCalls.filter((call) => name === undefined || call.name === name);
  },
  listenerCount(event: string): number {
    return eventHandlers.get(event)?.size ?? 0;
  },
  // Makes the detach function of `event` throw, as a torn-down web view may.
  failUnlistenOf(event: string) {
    failingUnlisten = event;
  },
  reset() {
    commandHandlers.clear();
    eventHandlers.clear();
    recordedCalls.length = 0;
    failingUnlisten = null;
  },
};

export async function invoke<T>(name: string, args: CommandArgs = {}): Promise<T> {
  recordedCalls.push({ name, args });
  const handler = commandHandlers.get(name);
  if (!handler) throw `Command ${name} not found`;
  try {
    return (await handler(args)) as T;
  } catch (reason) {
    throw reason instanceof Error ? reason.message : String(reason);
  }
}

export async function listen<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<Unlisten> {
  const handlers = eventHandlers.get(event) ?? new Set<EventHandler>();
  eventHandlers.set(event, handlers);
  const entry = handler as EventHandler;
  handlers.add(entry);
  return () => {
    if (failingUnlisten === event) throw new Error(`listener of ${event} is gone`);
    handlers.delete(entry);
  };
}
