import { useTranslation } from "../i18n/useTranslation";
import { Button } from "../kit";
import "./hotkeyButton.css";
import type { HotkeyControl } from "./useHotkeyControls";

export interface HotkeyButtonProps {
  control: HotkeyControl;
  label: string;
  // The formatted control shows its error in place of its text while it captures.
  inlineErrors?: boolean;
}

export function HotkeyButton({ control, label, inlineErrors = false }: HotkeyButtonProps) {
  const { t } = useTranslation("desktop");
  const { capture, state, canClear, buttonRef } = control;
  let text: string;
  if (state.capturing) {
    text = inlineErrors && state.error ? t(`desktop:settings.${state.error}`) : (state.preview ?? t("desktop:settings.pressKeysHint"));
  } else {
    text = state.value || t("desktop:settings.clickToSetHint");
  }
  return (
    <span className="hotkey-control">
      <button
        ref={buttonRef}
        type="button"
        className={state.capturing ? "hotkey recording" : "hotkey"}
        aria-label={label}
        onClick={() => capture.startCapture()}
      >
        {text}
      </button>
      {canClear && (
        <Button
          kind="ghost"
          size="sm"
          aria-label={t("desktop:settings.clearHotkeyAria", { name: label })}
          onClick={() => void capture.clear()}
        >
          {t("desktop:settings.clearHotkey")}
        </Button>
      )}
    </span>
  );
}
