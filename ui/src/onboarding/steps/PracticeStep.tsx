import { useTranslation } from "../../i18n/useTranslation";
import type { DemoDictationHandle } from "../useDemoDictation";
import { useTypedText } from "../useTypedText";
import { CheckIcon, MicIcon, StepHeader, Wave } from "./parts";

const TALK_LABELS = {
  idle: "desktop:wizard.dictateStart",
  recording: "desktop:wizard.dictateRecording",
  processing: "desktop:wizard.dictateProcessing",
  done: "desktop:wizard.dictateRecordAgain",
  error: "desktop:wizard.dictateRetry",
} as const;

export function PracticeStep({ demo, keyName, reducedMotion }: { demo: DemoDictationHandle; keyName: string; reducedMotion: boolean }) {
  const { t } = useTranslation();
  const typed = useTypedText(demo.phase === "done" ? demo.text : "", { intervalMs: 34, reducedMotion });
  return (
    <>
      <StepHeader
        eyebrow={t("desktop:wizard.dictateEyebrow")}
        title={t("desktop:wizard.dictateTitle")}
        lead={t("desktop:wizard.dictateLead")}
      />
      <div className="wz-practice">
        <div className="wz-practice-side">
          <div className="wz-card wz-cue">
            <p className="wz-cue-label">
              <MicIcon />
              {t("desktop:wizard.dictateCueLabel")}
            </p>
            <p className="wz-cue-sentence">{t("desktop:wizard.dictateCueSentence")}</p>
          </div>
          <button
            type="button"
            className="wz-talk"
            data-phase={demo.phase}
            aria-pressed={demo.phase === "recording"}
            disabled={demo.phase === "processing"}
            onClick={demo.toggle}
          >
            <MicIcon />
            <Wave bars={5} live={demo.phase === "recording" && !reducedMotion} />
            <span>{t(TALK_LABELS[demo.phase])}</span>
          </button>
          {demo.phase === "done" && (
            <p className="wz-practice-note" data-tone="success">
              <CheckIcon />
              {t("desktop:wizard.dictateDoneMessage")}
            </p>
          )}
          {demo.phase === "error" && (
            <p className="wz-practice-note" data-tone="error" role="alert">
              {t(demo.errorKind === "noSpeech" ? "desktop:wizard.dictateErrorNoSpeech" : "desktop:wizard.dictateErrorGeneric")}
            </p>
          )}
          {demo.phase !== "done" && demo.phase !== "error" && (
            <p className="wz-practice-note">{t("desktop:wizard.dictateHint", { key: keyName })}</p>
          )}
        </div>
        <div className="wz-card wz-message">
          <p className="wz-message-head">
            <span className="wz-message-hash">#</span>
            <strong>{t("desktop:wizard.dictateDemoChannel")}</strong>
            <span className="wz-message-meta">{t("desktop:wizard.dictateDemoMeta")}</span>
          </p>
          <p className="wz-message-incoming">{t("desktop:wizard.dictateDemoIncoming")}</p>
          <div className="wz-message-reply" data-phase={demo.phase} aria-live="polite">
            {(demo.phase === "idle" || demo.phase === "error") && (
              <span className="wz-placeholder">{t("desktop:wizard.dictatePlaceholder")}</span>
            )}
            {demo.phase === "recording" && (
              <span>
                <Wave bars={5} live={!reducedMotion} /> {t("desktop:wizard.dictateListening")}
              </span>
            )}
            {demo.phase === "processing" && <span>{t("desktop:wizard.dictateProcessing")}</span>}
            {demo.phase === "done" && (
              <span className="wz-typed">
                {typed}
                {typed.length < demo.text.length && <span className="wz-caret" aria-hidden="true" />}
              </span>
            )}
          </div>
        </div>
      </div>
    </>
  );
}
