import { useEffect, useState } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { useNativeEvent, useWindowEvent } from "../native/useNativeEvent";
import { InfoIcon } from "./icons";
import { SmallWindowPage } from "./SmallWindowPage";

declare global {
  interface Window {
    __ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN?: unknown;
  }
}

export const ESCAPE_COUNTDOWN_MS = 1500;
const COUNTDOWN_REFRESH_MS = 50;

function tokenOf(value: unknown): number | null {
  const token = (value as { token?: unknown } | null | undefined)?.token;
  return typeof token === "number" ? token : null;
}

export function EscapeCancelNotification() {
  const initialToken = window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN;
  const [visible, setVisible] = useState(typeof initialToken === "number");
  const [token, setToken] = useState(typeof initialToken === "number" ? initialToken : 0);

  const show = (value: unknown) => {
    const next = tokenOf(value);
    if (next !== null) setToken(next);
    setVisible(true);
  };
  const hide = () => setVisible(false);
  useNativeEvent("escape-cancel-notification-show", show);
  useWindowEvent("zarn-escape-cancel-notification-show", show);
  useNativeEvent("escape-cancel-notification-hide", hide);
  useWindowEvent("zarn-escape-cancel-notification-hide", hide);

  // The page hides itself when the window of the second press has passed, hide event or not.
  useEffect(() => {
    if (!visible) return;
    const timer = window.setTimeout(() => setVisible(false), ESCAPE_COUNTDOWN_MS);
    return () => window.clearTimeout(timer);
  }, [visible, token]);

  return <SmallWindowPage>{visible && <EscapePill key={token} />}</SmallWindowPage>;
}

function EscapePill() {
  const { t } = useTranslation();
  const [startedAt] = useState(() => performance.now());
  const [remaining, setRemaining] = useState(ESCAPE_COUNTDOWN_MS);

  useEffect(() => {
    const timer = window.setInterval(
      () => setRemaining(Math.max(0, ESCAPE_COUNTDOWN_MS - (performance.now() - startedAt))),
      COUNTDOWN_REFRESH_MS,
    );
    return () => window.clearInterval(timer);
  }, [startedAt]);

  return (
    <div className="sw-pill sw-notice sw-escape" role="status" aria-label={t("desktop:overlay.escapeCancelAriaLabel")}>
      <InfoIcon />
      <span className="sw-text">{t("desktop:overlay.escapeCancelHint")}</span>
      <span className="sw-glyph" aria-hidden="true">
        ×
      </span>
      <div
        className="sw-countdown"
        role="progressbar"
        aria-label={t("desktop:overlay.escapeCancelCountdownAriaLabel")}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round((remaining / ESCAPE_COUNTDOWN_MS) * 100)}
      >
        <div className="sw-countdown-fill" />
      </div>
    </div>
  );
}
