import { describe, expect, it } from "vitest";

import {
  gateNoteKey,
  initialWizardState,
  needsResize,
  phaseOfStep,
  primaryDisabled,
  primaryLabelKey,
  type WizardAction,
  type WizardGates,
  wizardReducer,
  type WizardState,
  wizardWindowHeight,
} from "./wizardRules";

const OPEN: WizardGates = { allGranted: true, restartPending: false };
const MISSING: WizardGates = { allGranted: false, restartPending: false };
const RESTART: WizardGates = { allGranted: true, restartPending: true };

const at = (step: number, changes: Partial<WizardState> = {}): WizardState => ({
  ...initialWizardState(false, "ZARN,Deri Voz"),
  step,
  ...changes,
});

const run = (state: WizardState, ...actions: WizardAction[]) => actions.reduce(wizardReducer, state);

describe("the wizard's primary button", () => {
  it.each([
    // step, gates, demo succeeded, disabled, gate note
    [0, MISSING, false, false, null],
    [1, OPEN, false, false, null],
    [1, MISSING, false, true, "desktop:wizard.gatePermissions"],
    [1, RESTART, false, true, null],
    [2, MISSING, false, false, null],
    [3, OPEN, false, true, "desktop:wizard.gateDictation"],
    [3, OPEN, true, false, null],
    [3, MISSING, true, false, null],
    [4, MISSING, false, false, null],
    [5, OPEN, false, false, null],
    [5, MISSING, true, true, "desktop:wizard.gatePermissions"],
    [5, RESTART, true, true, null],
  ] as const)("step %i with %o, demo %s: disabled %s, note %s", (step, gates, demoSucceeded, disabled, note) => {
    const state = at(step, { demoSucceeded });
    expect(primaryDisabled(state, gates)).toBe(disabled);
    expect(gateNoteKey(state, gates)).toBe(note);
    expect(run(state, { type: "next", gates }).step).toBe(disabled || step === 5 ? step : step + 1);
  });

  it("is disabled while completing, and a failure re-enables it with the error", () => {
    const completing = run(at(5, { completeFailed: true }), { type: "completeStarted" });
    expect(completing.completeFailed).toBe(false);
    expect(primaryDisabled(completing, OPEN)).toBe(true);
    const failed = run(completing, { type: "completeFailed" });
    expect([failed.completing, failed.completeFailed, primaryDisabled(failed, OPEN)]).toEqual([false, true, false]);
  });

  it("is labelled by step, and the phases group the steps 3 / 1 / 2", () => {
    expect([0, 1, 2, 3, 4, 5].map(primaryLabelKey)).toEqual([
      "desktop:wizard.nextStartSetup",
      "desktop:wizard.nextContinue",
      "desktop:wizard.nextContinue",
      "desktop:wizard.nextContinue",
      "desktop:wizard.nextAddAndContinue",
      "desktop:wizard.nextEnter",
    ]);
    expect([0, 1, 2, 3, 4, 5].map(phaseOfStep)).toEqual([0, 0, 0, 1, 2, 2]);
  });
});

describe("moving through the wizard", () => {
  it("starts at the permissions when a restart is pending, else at the welcome, with the seed terms", () => {
    expect(initialWizardState(true, " ZARN, ,Deri Voz ")).toMatchObject({ step: 1, terms: ["ZARN", "Deri Voz"] });
    expect(initialWizardState(false, "").step).toBe(0);
  });

  it("keeps the practice's success and the terms when going back and forth", () => {
    const practised = run(at(3), { type: "demoSucceeded" }, { type: "addTerm", term: "Slack" });
    const again = run(practised, { type: "back" }, { type: "back" }, { type: "next", gates: OPEN }, { type: "next", gates: OPEN });
    expect(again).toMatchObject({ step: 3, demoSucceeded: true, terms: ["ZARN", "Deri Voz", "Slack"] });
    expect(run(at(0), { type: "back" }).step).toBe(0);
  });

  it.each([
    ["everything granted", OPEN, 5, true],
    ["the microphone missing", MISSING, 1, false],
    ["a restart pending", RESTART, 1, false],
  ] as const)("skips with %s to step %i", (_name, gates, step, demoSucceeded) => {
    expect(run(at(0), { type: "skip", gates })).toMatchObject({ step, demoSucceeded });
  });
});

describe("the dictionary terms", () => {
  it("adds the trimmed input once, ignores blanks, cuts at 40 characters, and removes by name", () => {
    const typed = (value: string) => [{ type: "termInput", value }, { type: "addInputTerm" }] as WizardAction[];
    const state = run(
      at(4),
      ...typed("  Slack "),
      { type: "addTerm", term: "Slack" },
      ...typed("   "),
      ...typed("x".repeat(45)),
      { type: "removeTerm", term: "ZARN" },
    );
    expect(state.terms).toEqual(["Deri Voz", "Slack", "x".repeat(40)]);
    expect(state.termInput).toBe("");
  });
});

describe("the wizard's window height", () => {
  it.each([
    ["fits its content", { wizardHeight: 600, contentHeight: 400, contentScrollHeight: 500.2, screenHeight: 1080 }, 701],
    ["never below 480", { wizardHeight: 500, contentHeight: 400, contentScrollHeight: 100, screenHeight: 1080 }, 480],
    ["never above 880", { wizardHeight: 900, contentHeight: 700, contentScrollHeight: 1500, screenHeight: 2000 }, 880],
    ["within a low screen", { wizardHeight: 900, contentHeight: 700, contentScrollHeight: 1500, screenHeight: 700 }, 652],
    ["at least 480 on a tiny screen", { wizardHeight: 900, contentHeight: 700, contentScrollHeight: 1500, screenHeight: 400 }, 480],
    ["880 at most when the screen is unknown", { wizardHeight: 900, contentHeight: 700, contentScrollHeight: 1500, screenHeight: null }, 880],
  ])("%s", (_name, measure, height) => {
    expect(wizardWindowHeight(measure)).toBe(height);
  });

  it("grows for any change but shrinks only for more than 4 pixels", () => {
    expect([needsResize(null, 600), needsResize(600, 602), needsResize(600, 596), needsResize(600, 595)]).toEqual([
      true,
      true,
      false,
      true,
    ]);
  });
});
