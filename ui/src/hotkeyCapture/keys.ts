// The keys a capture understands: the nine modifier keys (by DOM code) with the trigger kind
// a lone press selects, and the primary keys with the token written into a shortcut text.
import type { RecordingTrigger } from "../settings/schema";

export interface ModifierKey {
  code: string;
  kind: RecordingTrigger;
  name: string;
  windowsName: string;
}

// Also the order in which held modifiers are listed.
export const MODIFIER_KEYS: readonly ModifierKey[] = [
  { code: "MetaLeft", kind: "left_command", name: "Left Command", windowsName: "Left Win" },
  { code: "MetaRight", kind: "right_command", name: "Right Command", windowsName: "Right Win" },
  { code: "ControlLeft", kind: "left_control", name: "Left Control", windowsName: "Left Control" },
  { code: "ControlRight", kind: "right_control", name: "Right Control", windowsName: "Right Control" },
  { code: "AltLeft", kind: "left_option", name: "Left Option", windowsName: "Left Alt" },
  { code: "AltRight", kind: "right_option", name: "Right Option", windowsName: "Right Alt" },
  { code: "ShiftLeft", kind: "left_shift", name: "Left Shift", windowsName: "Left Shift" },
  { code: "ShiftRight", kind: "right_shift", name: "Right Shift", windowsName: "Right Shift" },
  { code: "Fn", kind: "fn", name: "Fn", windowsName: "Fn" },
];

const modifierByCode = new Map(MODIFIER_KEYS.map((key) => [key.code, key]));
const modifierByKind = new Map(MODIFIER_KEYS.map((key) => [key.kind, key]));

export function modifierOfCode(code: string): ModifierKey | undefined {
  return modifierByCode.get(code);
}

export function modifierOfKind(kind: string): ModifierKey | undefined {
  return modifierByKind.get(kind as RecordingTrigger);
}

export function shownModifierName(key: ModifierKey, windows: boolean): string {
  return windows ? key.windowsName : key.name;
}

// Held codes in table order, whatever order they were pressed in.
export function inTableOrder(codes: Iterable<string>): ModifierKey[] {
  const held = new Set(codes);
  return MODIFIER_KEYS.filter((key) => held.has(key.code));
}

export interface PrimaryKey {
  token: string;
  shown: string;
}

function primaryKeyTable(): Map<string, PrimaryKey> {
  const table = new Map<string, PrimaryKey>();
  const same = (code: string, token: string) => table.set(code, { token, shown: token });
  for (let letter = 65; letter <= 90; letter += 1) {
    const char = String.fromCharCode(letter);
    same(`Key${char}`, char);
  }
  for (let digit = 0; digit <= 9; digit += 1) same(`Digit${digit}`, String(digit));
  for (let f = 1; f <= 12; f += 1) same(`F${f}`, `F${f}`);
  for (const code of ["Space", "Enter", "Tab", "Backspace"]) same(code, code);
  table.set("ArrowUp", { token: "ArrowUp", shown: "Up Arrow" });
  table.set("ArrowDown", { token: "ArrowDown", shown: "Down Arrow" });
  table.set("ArrowLeft", { token: "ArrowLeft", shown: "Left Arrow" });
  table.set("ArrowRight", { token: "ArrowRight", shown: "Right Arrow" });
  const punctuation: Record<string, string> = {
    Backquote: "`",
    Backslash: "\\",
    BracketLeft: "[",
    BracketRight: "]",
    Comma: ",",
    Equal: "=",
    Minus: "-",
    Period: ".",
    Quote: "'",
    Semicolon: ";",
    Slash: "/",
  };
  for (const [code, char] of Object.entries(punctuation)) same(code, char);
  return table;
}

const primaryKeys = primaryKeyTable();

export function primaryKeyOfCode(code: string): PrimaryKey | undefined {
  return primaryKeys.get(code);
}

// The name shown for a trigger outside the hotkey button: the settings page's default-key
// description and any summary of the bindings.
export function triggerDisplayName(kind: string, windows: boolean): string {
  if (kind === "shortcut") return "Custom Shortcut";
  if (kind === "none") return "";
  const modifier = modifierOfKind(kind);
  return modifier ? shownModifierName(modifier, windows) : kind;
}
