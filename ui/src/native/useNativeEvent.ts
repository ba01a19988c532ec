import { useEffect, useLayoutEffect, useRef } from "react";

import { listen } from "./bridge";
import { safeUnlisten } from "./safeUnlisten";

function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

// Listens to a native event while the component is mounted.
export function useNativeEvent<T>(event: string, handler: (payload: T) => void): void {
  const latest = useLatest(handler);
  useEffect(() => {
    const registration = listen<T>(event, (message) => latest.current(message.payload));
    registration.catch((error: unknown) => console.warn(`Failed to listen to "${event}"`, error));
    return () => safeUnlisten(registration, event);
  }, [event, latest]);
}

// Listens to a DOM custom event on the window while the component is mounted; the handler
// gets the event's detail.
export function useWindowEvent<T>(name: string, handler: (detail: T | undefined) => void): void {
  const latest = useLatest(handler);
  useEffect(() => {
    const listener = (event: Event) => latest.current((event as CustomEvent<T>).detail);
    window.addEventListener(name, listener);
    return () => window.removeEventListener(name, listener);
  }, [name, latest]);
}
