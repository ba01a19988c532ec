// The six-step setup wizard the onboarding gate shows until the user has been through it.
import { useEffect, useReducer, useRef, useState } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { Button } from "../kit";
import type { PermissionSnapshot } from "../mainWindow/gates";
import { appWindow } from "../native/services";
import type { PermissionKind } from "../native/commands";
import type { AccountClient } from "../account/client";
import type { RecordingTrigger, Settings } from "../settings/schema";
import type { WizardHotkeySupport } from "./hotkeyControl";
import { allPermissionsGranted } from "./permissionCommands";
import type { RestartPermission } from "./permissionTracker";
import { DictionaryStep } from "./steps/DictionaryStep";
import { DoneStep } from "./steps/DoneStep";
import { HotkeyStep } from "./steps/HotkeyStep";
import { PermissionsStep } from "./steps/PermissionsStep";
import { PracticeStep } from "./steps/PracticeStep";
import { WelcomeStep } from "./steps/WelcomeStep";
import { useDemoDictation } from "./useDemoDictation";
import { prefersReducedMotion } from "./useTypedText";
import { useWizardWindowSize } from "./useWizardWindowSize";
import {
  DICTIONARY_STEP,
  gateNoteKey,
  HOTKEY_STEP,
  initialWizardState,
  LAST_STEP,
  PERMISSIONS_STEP,
  phaseOfStep,
  PRACTICE_STEP,
  primaryDisabled,
  primaryLabelKey,
  STEP_COUNT,
  type WizardGates,
  wizardReducer,
} from "./wizardRules";
import "./wizard.css";

export interface WizardProps {
  permissionSnapshot: PermissionSnapshot | null;
  permissionsPending: boolean;
  restartRequiredPermission: RestartPermission | null;
  onOpenPermissionSettings: (permission: PermissionKind) => void;
  onRestartApp: () => void;
  onDismissRestartPrompt: () => void;
  recordingTrigger: RecordingTrigger;
  hotkey: string;
  formattedDictationTrigger: RecordingTrigger;
  formattedDictationHotkey: string;
  updateSettings: (changes: Partial<Settings>) => Promise<boolean>;
  // Writes both completion flags; true when both were stored.
  onComplete: () => Promise<boolean>;
  // The account service client without sign-in, for the practice dictation.
  demoClient: AccountClient;
  defaultRelayUrl: string;
  hotkeySupport: WizardHotkeySupport;
}

const PHASE_KEYS = ["desktop:wizard.phaseSetup", "desktop:wizard.phasePractice", "desktop:wizard.phaseDone"] as const;

export function Wizard(props: WizardProps) {
  const { t } = useTranslation();
  const [state, dispatch] = useReducer(wizardReducer, undefined, () =>
    initialWizardState(props.restartRequiredPermission !== null, t("desktop:wizard.dictSeedTerms")),
  );
  const [reducedMotion] = useState(prefersReducedMotion);
  const gates: WizardGates = {
    allGranted: allPermissionsGranted(props.permissionSnapshot),
    restartPending: props.restartRequiredPermission !== null,
  };
  const demo = useDemoDictation({
    active: state.step === PRACTICE_STEP,
    client: props.demoClient,
    defaultRelayUrl: props.defaultRelayUrl,
    onSuccess: () => dispatch({ type: "demoSucceeded" }),
  });
  const keyName = props.hotkeySupport.triggerName(props.recordingTrigger, props.hotkey);

  const wizardRef = useRef<HTMLDivElement>(null);
  const contentAreaRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  useWizardWindowSize(wizardRef, contentAreaRef, contentRef, state.step);

  // Each step starts at its top, with the keyboard focus on its heading.
  useEffect(() => {
    contentAreaRef.current?.scrollTo?.({ top: 0 });
    contentRef.current?.querySelector<HTMLElement>("h1")?.focus({ preventScroll: true });
  }, [state.step]);

  const onPrimary = async () => {
    if (state.step < LAST_STEP) {
      dispatch({ type: "next", gates });
      return;
    }
    if (state.completing) return;
    dispatch({ type: "completeStarted" });
    let completed = false;
    try {
      completed = await props.onComplete();
    } catch (error) {
      console.warn("Failed to complete the onboarding", error);
    }
    // On success the gate replaces the wizard with the main application.
    if (!completed) dispatch({ type: "completeFailed" });
  };

  const phase = phaseOfStep(state.step);
  const note = gateNoteKey(state, gates);
  const phaseNames = PHASE_KEYS.map((key) => t(key));
  return (
    <div className="wz-root" ref={wizardRef}>
      <div
        className="wz-topbar"
        onMouseDown={(event) => {
          if (event.button === 0 && event.target === event.currentTarget) appWindow.startDragging().catch(() => undefined);
        }}
      >
        <ol className="wz-phases" aria-label={phaseNames.join(" · ")}>
          {phaseNames.map((name, index) => (
            <li
              key={name}
              className="wz-phase"
              data-state={index === phase ? "current" : index < phase ? "done" : undefined}
              aria-current={index === phase ? "step" : undefined}
            >
              <span className="wz-phase-number">{index + 1}</span>
              <span>{name}</span>
              {index < phaseNames.length - 1 && <span className="wz-phase-track" aria-hidden="true" />}
            </li>
          ))}
        </ol>
        <Button kind="ghost" size="sm" onClick={() => dispatch({ type: "skip", gates })}>
          {t("desktop:wizard.skipGuide")}
        </Button>
      </div>
      <div className="wz-progress" aria-hidden="true">
        <div className="wz-progress-fill" style={{ width: `${(state.step / LAST_STEP) * 100}%` }} />
      </div>
      <div className="wz-content-area" ref={contentAreaRef}>
        <div className="wz-content" ref={contentRef} data-step={state.step}>
          {state.step === 0 && <WelcomeStep keyName={keyName} reducedMotion={reducedMotion} />}
          {state.step === PERMISSIONS_STEP && (
            <PermissionsStep
              snapshot={props.permissionSnapshot}
              pending={props.permissionsPending}
              restartPermission={props.restartRequiredPermission}
              keyName={keyName}
              onOpenSettings={props.onOpenPermissionSettings}
              onRestartApp={props.onRestartApp}
              onDismissRestartPrompt={props.onDismissRestartPrompt}
            />
          )}
          {state.step === HOTKEY_STEP && (
            <HotkeyStep
              keyName={keyName}
              reducedMotion={reducedMotion}
              Control={props.hotkeySupport.Control}
              recordingTrigger={props.recordingTrigger}
              hotkey={props.hotkey}
              formattedDictationTrigger={props.formattedDictationTrigger}
              formattedDictationHotkey={props.formattedDictationHotkey}
              updateSettings={props.updateSettings}
            />
          )}
          {state.step === PRACTICE_STEP && <PracticeStep demo={demo} keyName={keyName} reducedMotion={reducedMotion} />}
          {state.step === DICTIONARY_STEP && (
            <DictionaryStep terms={state.terms} termInput={state.termInput} dispatch={dispatch} />
          )}
          {state.step === LAST_STEP && <DoneStep keyName={keyName} />}
        </div>
      </div>
      <footer className="wz-footer">
        <span className="wz-step-count">
          {t("desktop:wizard.stepCount", { current: state.step + 1, total: STEP_COUNT })}
        </span>
        {state.completeFailed ? (
          <p className="wz-footer-note" data-tone="error" role="alert">
            {t("desktop:wizard.completeFailed")}
          </p>
        ) : (
          <p className="wz-footer-note">{note ? t(note) : null}</p>
        )}
        {state.step > 0 && (
          <Button kind="secondary" onClick={() => dispatch({ type: "back" })}>
            {t("desktop:wizard.back")}
          </Button>
        )}
        <Button className="wz-primary" disabled={primaryDisabled(state, gates)} onClick={() => void onPrimary()}>
          {t(primaryLabelKey(state.step), { appName: t("common:productName") })}
        </Button>
      </footer>
    </div>
  );
}
