import { describe, expect, it } from "vitest";

import { canContinue, gateReaction, gateStateForPolicy } from "./gateState";
import type { UpdateAttempt } from "./updateAttempt";
import type { UpdaterStatus } from "./updater";
import { normalizePolicy, type PolicyDecision } from "./versionPolicy";

const policyOf = (decision: PolicyDecision | null) =>
  decision === null ? null : normalizePolicy({ decision, title: "T", message: "M" }, new Date());
const attemptOf = (phase: UpdateAttempt["phase"] | null, version = "1.4.0"): UpdateAttempt | null =>
  phase === null ? null : { version, phase, message: null, updatedAt: "2026-12-16T10:00:00.000Z" };

describe("the gate state", () => {
  it.each([
    // policy, attempt phase, attempt version, running version, state
    [null, null, "1.4.0", "1.3.3", "allowed"],
    ["allow", "installed", "1.4.0", "1.3.3", "allowed"],
    ["warn", "installed", "1.4.0", "1.3.3", "warned"],
    ["block", null, "1.4.0", "1.3.3", "blocked"],
    ["block", "error", "1.4.0", "1.3.3", "blocked"],
    ["block", "downloading", "1.4.0", "1.3.3", "blocked"],
    ["block", "installed", "1.4.0", "1.3.3", "ready_to_restart"],
    // The installed update is this build: it cannot be restarted into again.
    ["block", "installed", "1.4.0", "1.4.0", "blocked"],
    ["block", "installed", "v1.4.0", "1.4.0", "blocked"],
  ] as const)("policy %s, attempt %s of %s, running %s: %s", (decision, phase, version, running, state) => {
    expect(gateStateForPolicy(policyOf(decision), attemptOf(phase, version), running)).toBe(state);
  });

  it.each([
    // policy, attempt phase, updater status, reaction
    ["block", "installed", "error", "ready_to_restart"],
    ["block", null, "downloading", "updating"],
    ["allow", null, "downloading", "updating"],
    ["block", null, "ready", "ready_to_restart"],
    ["block", "error", "error", "blocked"],
    ["warn", null, "error", null],
    ["block", null, "checking", null],
    ["block", null, "available", null],
  ] as const)("policy %s, attempt %s, updater %s reacts with %s", (decision, phase, status, reaction) => {
    expect(gateReaction(policyOf(decision), attemptOf(phase), "1.3.3", status as UpdaterStatus)).toBe(reaction);
  });

  it("lets the user continue only when allowed or warned", () => {
    expect(["allowed", "warned", "blocked", "updating", "ready_to_restart"].filter((s) => canContinue(s as never))).toEqual([
      "allowed",
      "warned",
    ]);
  });
});
