import { memo, useEffect, useRef, useState } from "react";

import type { HistoryEntry } from "../../../history/historyStore";
import { useTranslation } from "../../../i18n/useTranslation";
import { IconButton } from "../common/controls";
import { CheckIcon, CopyIcon, FeedbackIcon, TrashIcon } from "../common/icons";
import { timeOf } from "./historyView";

// How long the copy button shows its check mark.
export const COPIED_MARK_MS = 1_400;

// The handlers take the entry, so that they stay the same functions for every row and a row is
// drawn again only when its own entry or its expansion changes.
export interface HistoryRowProps {
  entry: HistoryEntry;
  // Kept by the list: a row scrolled out of sight and back stays as the user left it.
  expanded: boolean;
  onToggle: (entry: HistoryEntry) => void;
  onCopy: (entry: HistoryEntry) => Promise<void>;
  onFeedback: (entry: HistoryEntry) => void;
  onDelete: (entry: HistoryEntry) => void;
}

export const HistoryRow = memo(function HistoryRow({ entry, expanded, onToggle, onCopy, onFeedback, onDelete }: HistoryRowProps) {
  const { t } = useTranslation();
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
    void onCopy(entry);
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
        <IconButton label={t("desktop:history.feedbackTitle")} onClick={() => onFeedback(entry)}>
          <FeedbackIcon />
        </IconButton>
        <IconButton label={t("common:delete")} onClick={() => onDelete(entry)}>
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
        onClick={() => onToggle(entry)}
        onKeyDown={(event) => {
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            onToggle(entry);
          }
        }}
      >
        {entry.text}
      </p>
    </article>
  );
});
