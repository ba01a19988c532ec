import { invoke } from "../native/bridge";

// Holds the recording triggers off while a capture runs, and gives them back. Its own module: the
// main page calls it at its start, before it has any use for the capture's code.
export const suspendTriggers = (suspended: boolean) => invoke<null>("set_hotkey_triggers_suspended", { suspended });
