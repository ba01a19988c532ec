import type { KeyboardEvent } from "react";

// Fields saved when they are left: Enter leaves them too.
export function leaveOnEnter(event: KeyboardEvent<HTMLInputElement>) {
  if (event.key !== "Enter") return;
  event.preventDefault();
  event.currentTarget.blur();
}
