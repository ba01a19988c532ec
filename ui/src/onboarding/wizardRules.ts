// The setup wizard's rules as plain data: its steps and phases, what lets the user go on at
// each step, what going back keeps, the dictionary terms, and the window height per step.
export const STEP_COUNT = 6;
export const LAST_STEP = STEP_COUNT - 1;
export const PERMISSIONS_STEP = 1;
export const HOTKEY_STEP = 2;
export const PRACTICE_STEP = 3;
export const DICTIONARY_STEP = 4;
export const TERM_MAX_LENGTH = 40;
export const SUGGESTED_TERMS = ["Slack", "Figma", "OKR", "KPI"] as const;

export interface WizardGates {
  // Both permissions of the snapshot are authorized.
  allGranted: boolean;
  restartPending: boolean;
}

export interface WizardState {
  step: number;
  demoSucceeded: boolean;
  terms: string[];
  termInput: string;
  completing: boolean;
  completeFailed: boolean;
}

export type WizardAction =
  | { type: "next"; gates: WizardGates }
  | { type: "back" }
  | { type: "skip"; gates: WizardGates }
  | { type: "demoSucceeded" }
  | { type: "termInput"; value: string }
  | { type: "addInputTerm" }
  | { type: "addTerm"; term: string }
  | { type: "removeTerm"; term: string }
  | { type: "completeStarted" }
  | { type: "completeFailed" };

// The comma-separated seed list, each trimmed, empty ones dropped.
export function seedTerms(text: string): string[] {
  return text
    .split(",")
    .map((term) => term.trim())
    .filter((term) => term !== "");
}

// A wizard that appears while a restart is pending opens at the permissions, where the
// banner asks for it.
export function initialWizardState(restartPending: boolean, seedText: string): WizardState {
  return {
    step: restartPending ? PERMISSIONS_STEP : 0,
    demoSucceeded: false,
    terms: seedTerms(seedText),
    termInput: "",
    completing: false,
    completeFailed: false,
  };
}

const permissionsBlock = (gates: WizardGates) => !gates.allGranted || gates.restartPending;

export function primaryDisabled(state: WizardState, gates: WizardGates): boolean {
  if (state.completing) return true;
  if ((state.step === PERMISSIONS_STEP || state.step === LAST_STEP) && permissionsBlock(gates)) return true;
  return state.step === PRACTICE_STEP && !state.demoSucceeded;
}

// Why the primary button waits, when the footer says so; a pending restart says nothing here
// because the permissions step's banner explains it.
export function gateNoteKey(state: WizardState, gates: WizardGates): string | null {
  if ((state.step === PERMISSIONS_STEP || state.step === LAST_STEP) && !gates.allGranted) {
    return "desktop:wizard.gatePermissions";
  }
  if (state.step === PRACTICE_STEP && !state.demoSucceeded) return "desktop:wizard.gateDictation";
  return null;
}

export function primaryLabelKey(step: number): string {
  if (step === 0) return "desktop:wizard.nextStartSetup";
  if (step === DICTIONARY_STEP) return "desktop:wizard.nextAddAndContinue";
  if (step === LAST_STEP) return "desktop:wizard.nextEnter";
  return "desktop:wizard.nextContinue";
}

// Steps 0 to 2 set up, step 3 practises, steps 4 and 5 finish.
export function phaseOfStep(step: number): 0 | 1 | 2 {
  if (step < PRACTICE_STEP) return 0;
  return step === PRACTICE_STEP ? 1 : 2;
}

function withTerm(terms: string[], candidate: string): string[] {
  const term = candidate.trim().slice(0, TERM_MAX_LENGTH);
  return term === "" || terms.includes(term) ? terms : [...terms, term];
}

export function wizardReducer(state: WizardState, action: WizardAction): WizardState {
  switch (action.type) {
    case "next":
      if (state.step >= LAST_STEP || primaryDisabled(state, action.gates)) return state;
      return { ...state, step: state.step + 1 };
    case "back":
      return { ...state, step: Math.max(0, state.step - 1) };
    case "skip":
      // Nothing is left to practise for a user who may skip: straight to the end.
      if (permissionsBlock(action.gates)) return { ...state, step: PERMISSIONS_STEP };
      return { ...state, step: LAST_STEP, demoSucceeded: true };
    case "demoSucceeded":
      return { ...state, demoSucceeded: true };
    case "termInput":
      return { ...state, termInput: action.value.slice(0, TERM_MAX_LENGTH) };
    case "addInputTerm":
      return { ...state, terms: withTerm(state.terms, state.termInput), termInput: "" };
    case "addTerm":
      return { ...state, terms: withTerm(state.terms, action.term) };
    case "removeTerm":
      return { ...state, terms: state.terms.filter((term) => term !== action.term) };
    case "completeStarted":
      return { ...state, completing: true, completeFailed: false };
    case "completeFailed":
      return { ...state, completing: false, completeFailed: true };
  }
}

export const WIZARD_WIDTH = 760;
export const MIN_WIZARD_HEIGHT = 480;
export const MAX_WIZARD_HEIGHT = 880;
export const RESIZE_THRESHOLD = 4;
export const RESTORED_WINDOW_SIZE = { width: 950, height: 700 } as const;

export interface WizardMeasure {
  // The whole wizard's height, the content area's visible height and its full scroll height.
  wizardHeight: number;
  contentHeight: number;
  contentScrollHeight: number;
  // The screen's available height, when known.
  screenHeight: number | null;
}

// As tall as the step needs, within what the screen allows (never above 880).
export function wizardWindowHeight({ wizardHeight, contentHeight, contentScrollHeight, screenHeight }: WizardMeasure): number {
  const limit =
    screenHeight === null ? MAX_WIZARD_HEIGHT : Math.min(MAX_WIZARD_HEIGHT, Math.max(MIN_WIZARD_HEIGHT, screenHeight - 48));
  const wanted = Math.ceil(wizardHeight - contentHeight + contentScrollHeight);
  return Math.min(limit, Math.max(MIN_WIZARD_HEIGHT, wanted));
}

// Small shrinks (a line wrapping differently) leave the window alone; any growth resizes,
// since even a few pixels too few put a scroll bar beside the whole step.
export function needsResize(lastHeight: number | null, height: number): boolean {
  return lastHeight === null || height > lastHeight || lastHeight - height > RESIZE_THRESHOLD;
}
