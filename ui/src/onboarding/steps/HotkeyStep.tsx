import { useState } from "react";

import { useTranslation } from "../../i18n/useTranslation";
import type { RecordingTrigger, Settings } from "../../settings/schema";
import type { HotkeyCaptureState, WizardHotkeyControlProps } from "../hotkeyControl";
import { KeyCap, StepHeader } from "./parts";

export interface HotkeyStepProps {
  keyName: string;
  reducedMotion: boolean;
  Control: React.ComponentType<WizardHotkeyControlProps>;
  recordingTrigger: RecordingTrigger;
  hotkey: string;
  formattedDictationTrigger: RecordingTrigger;
  formattedDictationHotkey: string;
  updateSettings: (changes: Partial<Settings>) => Promise<boolean>;
}

export function HotkeyStep(props: HotkeyStepProps) {
  const { t } = useTranslation();
  const [capture, setCapture] = useState<HotkeyCaptureState>({ capturing: false, error: null });
  const steps = [1, 2, 3] as const;
  let hint = t("desktop:wizard.hotkeyResetHint");
  if (capture.capturing) hint = t("desktop:wizard.hotkeyCapturingHint");
  else if (capture.error) hint = capture.error;
  return (
    <>
      <StepHeader
        eyebrow={t("desktop:wizard.hotkeyEyebrow")}
        title={t("desktop:wizard.hotkeyTitle")}
        lead={t("desktop:wizard.hotkeyLead", { appName: t("common:productName"), key: props.keyName })}
      />
      <div className="wz-card wz-hotkey-card">
        <div className="wz-hotkey-cap">
          <KeyCap animated={!props.reducedMotion}>{props.keyName}</KeyCap>
          <span>{t("desktop:wizard.hotkeySay")}</span>
        </div>
        <ol className="wz-hotkey-steps">
          {steps.map((step) => (
            <li key={step}>
              <strong>{t(`desktop:wizard.hotkeyStep${step}Label`)}</strong>
              <span>{t(`desktop:wizard.hotkeyStep${step}Desc`, { key: props.keyName })}</span>
            </li>
          ))}
        </ol>
      </div>
      <div className="wz-hotkey-row">
        <span className="wz-hotkey-label">{t("desktop:wizard.hotkeyResetLabel")}</span>
        <props.Control
          recordingTrigger={props.recordingTrigger}
          hotkey={props.hotkey}
          formattedDictationTrigger={props.formattedDictationTrigger}
          formattedDictationHotkey={props.formattedDictationHotkey}
          updateSettings={props.updateSettings}
          label={t("desktop:wizard.hotkeyResetLabel")}
          onCaptureStateChange={setCapture}
        />
        <span className="wz-hint" role={capture.error && !capture.capturing ? "alert" : undefined}>
          {hint}
        </span>
      </div>
    </>
  );
}
