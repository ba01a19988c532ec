import { useEffect, useState } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { useNativeEvent, useWindowEvent } from "../native/useNativeEvent";
import { LevelMeter } from "./LevelMeter";
import { SmallWindowPage } from "./SmallWindowPage";

declare global {
  interface Window {
    __ZARN_RECORDING_OVERLAY_MODE?: unknown;
  }
}

interface LevelPayload {
  level?: unknown;
  input_dbfs?: unknown;
  low_input?: unknown;
}

const PROCESSING_STEP_MS = 180;
const SLOW_PROCESSING_MS = 5000;

function clampLevel(level: unknown): number {
  return typeof level === "number" && Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
}

function modeOf(value: unknown): string | null {
  const mode = (value as { mode?: unknown } | null | undefined)?.mode;
  return typeof mode === "string" ? mode : null;
}

export function RecordingOverlay() {
  const { t } = useTranslation();
  const [mode, setMode] = useState(() =>
    typeof window.__ZARN_RECORDING_OVERLAY_MODE === "string" ? window.__ZARN_RECORDING_OVERLAY_MODE : "recording",
  );
  const [level, setLevel] = useState(0);
  const [lowInput, setLowInput] = useState(false);

  useNativeEvent<LevelPayload | null>("recording-overlay-level", (payload) => {
    setLevel(clampLevel(payload?.level));
    setLowInput(payload?.low_input === true);
  });

  // The same change comes as a native event and as a DOM event; applying it twice is the
  // same as once.
  const applyMode = (value: unknown) => {
    const next = modeOf(value);
    if (next === null) return;
    if (next === "recording") {
      // A new recording starts from silence, not from the last one's level.
      setLevel(0);
      setLowInput(false);
    }
    setMode(next);
  };
  useNativeEvent("recording-overlay-mode", applyMode);
  useWindowEvent("zarn-recording-overlay-mode", applyMode);

  const variant =
    mode === "recording" ? (lowInput ? "low-input" : "recording") : mode === "copied" ? "done" : "processing";

  return (
    <SmallWindowPage>
      <div className="sw-pill sw-overlay" role="status" aria-label={t("desktop:overlay.recordingAriaLabel")} data-mode={mode} data-variant={variant}>
        {mode === "recording" ? (
          <>
            <span className="sw-dot" data-state="recording" />
            {lowInput ? (
              <span className="sw-label">{t("desktop:overlay.lowInputMessage")}</span>
            ) : (
              <LevelMeter level={level} />
            )}
            <span className="sw-sparkle" aria-hidden="true">
              ✦
            </span>
          </>
        ) : mode === "copied" ? (
          <>
            <span className="sw-dot" data-state="done" />
            <span className="sw-label">{t("desktop:overlay.copiedMessage")}</span>
          </>
        ) : (
          <ProcessingContent />
        )}
      </div>
    </SmallWindowPage>
  );
}

function ProcessingContent() {
  const { t } = useTranslation();
  const [slow, setSlow] = useState(false);
  const [lit, setLit] = useState(0);

  useEffect(() => {
    const slowTimer = window.setTimeout(() => setSlow(true), SLOW_PROCESSING_MS);
    const stepTimer = window.setInterval(() => setLit((index) => (index + 1) % 3), PROCESSING_STEP_MS);
    return () => {
      window.clearTimeout(slowTimer);
      window.clearInterval(stepTimer);
    };
  }, []);

  return (
    <>
      <span className="sw-dot" data-state="processing" />
      <span className="sw-label">
        {slow ? t("desktop:overlay.processingSlowLabel") : t("desktop:overlay.processingLabel")}
      </span>
      <span className="sw-progress-dots" aria-hidden="true">
        {[0, 1, 2].map((index) => (
          <span key={index} className="sw-progress-dot" data-lit={index === lit} />
        ))}
      </span>
      <span className="sw-sparkle" aria-hidden="true">
        ✦
      </span>
    </>
  );
}
