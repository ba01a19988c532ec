import { useEffect, useRef, useState } from "react";

import type { HistoryEntry } from "../../../history/historyStore";
import { useTranslation } from "../../../i18n/useTranslation";
import { IconButton } from "../common/controls";
import { CheckIcon, CopyIcon, FeedbackIcon, TrashIcon } from "../common/icons";
import { timeOf } from "./historyView";

// How long the copy button shows its check mark.
export const COPIED_MARK_MS = 1_400;

export interface HistoryRowProps {
  entry: HistoryEntry;
  onCopy: () => Promise<void>;
  onFeedback: () => void;
  onDelete: () => void;
}

export function HistoryRow({ entry, onCopy, onFeedback, onDelete }: HistoryRowProps) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  function copy() {
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    void onCopy();
  }

  return (
    <article className="hp-row">
      <div className="hp-row-head">
        <time className="hp-time" dateTime={entry.createdAt}>
          {timeOf(entry.createdAt)}
        </time>
        <span className="hp-slot" />
        <IconButton label={t("common:copy")} onClick={copy}>
          {copied ? <CheckIcon /> : <CopyIcon />}
        </IconButton>
        <IconButton label={t("desktop:history.feedbackTitle")} onClick={onFeedback}>
          <FeedbackIcon />
        </IconButton>
        <IconButton label={t("common:delete")} onClick={onDelete}>
          <TrashIcon />
        </IconButton>
      </div>
      <p
        className="hp-text"
        data-expanded={expanded}
        title={t("desktop:history.expandTooltip")}
        role="button"
        tabIndex={0}
        aria-expanded={expanded}
        onClick={() => setExpanded((value) => !value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            setExpanded((value) => !value);
          }
        }}
      >
        {entry.text}
      </p>
    </article>
  );
}
