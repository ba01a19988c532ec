import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { commands, type HitRegion } from "../native/commands";
import { useNativeEvent, useWindowEvent } from "../native/useNativeEvent";
import { CopyIcon } from "./icons";
import { SmallWindowPage } from "./SmallWindowPage";
import { forgetPushedNotification, TRANSCRIPTION_NOTIFICATION_CLEAR_EVENT } from "./transcriptionNotificationClear";

export interface ShownNotification {
  text: string;
  copyable?: boolean;
  autoHideMs?: number;
}

export const COPYABLE_TEXT_LIMIT = 80;

export function normaliseNotification(payload: unknown): ShownNotification | null {
  if (payload === null || typeof payload !== "object") return null;
  const fields = payload as Record<string, unknown>;
  if (typeof fields.text !== "string" || fields.text === "") return null;
  const notification: ShownNotification = { text: fields.text };
  if (typeof fields.copyable === "boolean") notification.copyable = fields.copyable;
  if (typeof fields.autoHideMs === "number") notification.autoHideMs = fields.autoHideMs;
  else if (typeof fields.auto_hide_ms === "number") notification.autoHideMs = fields.auto_hide_ms;
  return notification;
}

function sameNotification(a: ShownNotification | null, b: ShownNotification | null): boolean {
  return a === b || (!!a && !!b && a.text === b.text && a.copyable === b.copyable && a.autoHideMs === b.autoHideMs);
}

// Cut by characters, not UTF-16 units, so that no character is split in half.
export function shortenForCopy(text: string): string {
  const characters = Array.from(text);
  return characters.length > COPYABLE_TEXT_LIMIT ? `${characters.slice(0, COPYABLE_TEXT_LIMIT).join("")}...` : text;
}

function regionOf(element: Element): HitRegion {
  const box = element.getBoundingClientRect();
  return { x: box.left, y: box.top, width: box.width, height: box.height };
}

const ignore = () => undefined;

export function TranscriptionNotification() {
  const [notification, setNotification] = useState<ShownNotification | null>(null);
  // Counts the shows: the same text shown again (a second failed dictation, say) is a new
  // notice and gets its full time on screen.
  const [shows, setShows] = useState(0);

  // One show arrives twice (native and DOM event): keep the shown object when nothing changed,
  // so that the page is not laid out anew; the auto-hide counts from the latest arrival.
  const replace = (next: ShownNotification | null) => {
    setNotification((current) => (sameNotification(current, next) ? current : next));
    if (next) setShows((count) => count + 1);
  };
  useNativeEvent("transcription-notification-show", (payload) => replace(normaliseNotification(payload)));
  useWindowEvent("zarn-transcription-notification-show", (detail) => {
    const next = normaliseNotification(detail);
    if (next) replace(next);
  });
  // The account the notice belongs to has left: nothing of it stays in this page.
  useNativeEvent(TRANSCRIPTION_NOTIFICATION_CLEAR_EVENT, () => {
    setNotification(null);
    forgetPushedNotification();
  });

  useEffect(() => {
    const delay = notification?.autoHideMs;
    if (delay === undefined || !(delay > 0)) return;
    const timer = window.setTimeout(() => {
      setNotification(null);
      commands.hideTranscriptionNotification().catch(ignore);
    }, delay);
    return () => window.clearTimeout(timer);
  }, [notification, shows]);

  if (!notification) return <SmallWindowPage>{null}</SmallWindowPage>;
  return (
    <SmallWindowPage>
      {notification.copyable === false ? (
        <PassiveNotice text={notification.text} />
      ) : (
        <CopyableNotice notification={notification} onCleared={() => setNotification(null)} />
      )}
    </SmallWindowPage>
  );
}

function PassiveNotice({ text }: { text: string }) {
  const { t } = useTranslation();
  return (
    <div className="sw-pill sw-notice sw-transcription" role="status" aria-label={t("desktop:notification.transcriptionAriaLabel")}>
      <span className="sw-text">{text}</span>
    </div>
  );
}

function CopyableNotice({ notification, onCleared }: { notification: ShownNotification; onCleared: () => void }) {
  const { t } = useTranslation();
  const copyButton = useRef<HTMLButtonElement>(null);
  const dismissButton = useRef<HTMLButtonElement>(null);

  // The window may pass clicks through: tell the native side where the buttons are.
  useLayoutEffect(() => {
    if (!copyButton.current || !dismissButton.current) return;
    commands
      .setTranscriptionNotificationClickRegions(regionOf(copyButton.current), regionOf(dismissButton.current))
      .catch(ignore);
  }, [notification]);

  const copy = async () => {
    try {
      await commands.copyTranscriptionNotificationText(notification.text);
      onCleared();
    } catch {
      // Stays shown so that the user can try again.
    }
  };
  const dismiss = () => {
    onCleared();
    commands.dismissTranscriptionNotification().catch(ignore);
  };

  return (
    <div className="sw-pill sw-notice sw-transcription" role="status" aria-label={t("desktop:notification.transcriptionAriaLabel")}>
      <CopyIcon />
      <span className="sw-text">{shortenForCopy(notification.text)}</span>
      <button ref={copyButton} type="button" className="sw-button" data-primary="true" onClick={copy}>
        {t("common:copy")}
      </button>
      <button ref={dismissButton} type="button" className="sw-button" aria-label={t("common:dismiss")} onClick={dismiss}>
        ×
      </button>
    </div>
  );
}
