// Whether two triggers would answer the same keys, as the formatted control checks its
// candidate against the faithful trigger before saving. Primary keys compare as texts here.
import { modifierOfKind } from "./keys";

export interface TriggerBinding {
  kind: string;
  shortcut: string;
}

type Side = "none" | "either" | "left" | "right" | "both";
type Group = "command" | "control" | "option" | "shift";

interface Requirements {
  fn: boolean;
  groups: Record<Group, Side>;
  key: string | null;
}

const GROUPS: readonly Group[] = ["command", "control", "option", "shift"];

const SPELLINGS: ReadonlyArray<[Group, Side, readonly string[]]> = [
  ["command", "either", ["Cmd", "Command", "CmdOrCtrl", "CommandOrControl"]],
  ["command", "left", ["Left Cmd", "Left Command"]],
  ["command", "right", ["Right Cmd", "Right Command"]],
  ["control", "either", ["Ctrl", "Control"]],
  ["control", "left", ["Left Ctrl", "Left Control"]],
  ["control", "right", ["Right Ctrl", "Right Control"]],
  ["option", "either", ["Alt", "Option"]],
  ["option", "left", ["Left Alt", "Left Option"]],
  ["option", "right", ["Right Alt", "Right Option"]],
  ["shift", "either", ["Shift"]],
  ["shift", "left", ["Left Shift"]],
  ["shift", "right", ["Right Shift"]],
];

const modifierSpelling = new Map<string, [Group, Side]>(
  SPELLINGS.flatMap(([group, side, spellings]) => spellings.map((text) => [text, [group, side]] as const)),
);

const CMD_OR_CTRL: readonly string[] = ["CmdOrCtrl", "CommandOrControl"];
const CONTROL_EITHER: [Group, Side] = ["control", "either"];

// The kinds name their group and side: left_control is control, left; fn has no group.
const KIND_GROUP: Record<string, Group> = { command: "command", control: "control", option: "option", shift: "shift" };

function fold(current: Side, next: Side): Side {
  if (current === "none") return next;
  if (current === "either" || next === "either") return "either";
  if (current === next) return current;
  return "both";
}

function emptyRequirements(): Requirements {
  return { fn: false, groups: { command: "none", control: "none", option: "none", shift: "none" }, key: null };
}

// The binding's modifier requirements and primary key, or null when it cannot be read.
function readBinding(binding: TriggerBinding): Requirements | null {
  if (binding.kind === "none") return null;
  const requirements = emptyRequirements();
  if (binding.kind !== "shortcut") {
    if (!modifierOfKind(binding.kind)) return null;
    if (binding.kind === "fn") {
      requirements.fn = true;
    } else {
      const [side, group] = binding.kind.split("_") as [Side, string];
      const known = KIND_GROUP[group];
      if (!known) return null;
      requirements.groups[known] = side;
    }
    return requirements;
  }
  const pieces = binding.shortcut
    .split("+")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  if (pieces.length < 2) return null;
  const modifiers = pieces.slice(0, -1);
  // Without a side-specific or Fn token the global-shortcut service handles the shortcut, and
  // it reads CmdOrCtrl as the Control key (the keyboard hook reads it as the command keys).
  const watchedByHook = modifiers.some((piece) => {
    const side = modifierSpelling.get(piece)?.[1];
    return piece === "Fn" || piece === "Function" || side === "left" || side === "right";
  });
  for (const piece of modifiers) {
    if (piece === "Fn" || piece === "Function") {
      requirements.fn = true;
      continue;
    }
    const spelling = !watchedByHook && CMD_OR_CTRL.includes(piece) ? CONTROL_EITHER : modifierSpelling.get(piece);
    if (!spelling) return null;
    const [group, side] = spelling;
    requirements.groups[group] = fold(requirements.groups[group], side);
  }
  requirements.key = pieces[pieces.length - 1] ?? null;
  return requirements;
}

function sidesCompatible(a: Side, b: Side): boolean {
  if (a === "none" || b === "none") return a === b;
  if (a === "either" || b === "either") return true;
  return a === b;
}

export function bindingsConflict(a: TriggerBinding, b: TriggerBinding): boolean {
  const left = readBinding(a);
  const right = readBinding(b);
  if (!left || !right) return a.kind === b.kind && a.shortcut === b.shortcut;
  const keysMeet = left.key === null || right.key === null || left.key === right.key;
  return (
    keysMeet &&
    left.fn === right.fn &&
    GROUPS.every((group) => sidesCompatible(left.groups[group], right.groups[group]))
  );
}
