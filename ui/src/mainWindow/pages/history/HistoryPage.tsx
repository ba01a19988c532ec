// The "history" page: the dictations kept on this computer, newest first and grouped by day,
// with search, the retention choice, and per entry copy, feedback and delete.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

import { type FeedbackDependencies, sendHistoryFeedback } from "../../../history/historyFeedback";
import type { HistoryEntry, HistoryStore } from "../../../history/historyStore";
import {
  readRetentionHours,
  RETENTION_OPTIONS,
  type RetentionHours,
  writeRetentionHours,
} from "../../../history/retention";
import { useTranslation } from "../../../i18n/useTranslation";
import { Input, PageHeader, Select, useConfirm } from "../../../kit";
import { invoke } from "../../../native/bridge";
import { failureText } from "../../../profiles/accountClient";
import { PageAlert } from "../common/controls";
import { useMounted } from "../common/useMounted";
import { FeedbackDialog } from "./FeedbackDialog";
import { HistoryList } from "./HistoryList";
import { filterGroups, groupByDay, withChange } from "./historyView";
import "../common/pages.css";
import "./history.css";

// More than a tall window shows at once.
const NEWEST_SHOWN_FIRST = 100;

export interface HistoryPageProps {
  history: Pick<HistoryStore, "listEntries" | "deleteEntry" | "saveFeedback" | "onHistoryChanged">;
  // What sending feedback needs besides the history: the account client, the app version.
  feedback: Omit<FeedbackDependencies, "history">;
  readRetention?: () => RetentionHours;
  writeRetention?: (hours: RetentionHours) => void;
}

export function HistoryPage({
  history,
  feedback,
  readRetention = readRetentionHours,
  writeRetention = writeRetentionHours,
}: HistoryPageProps) {
  const { t } = useTranslation();
  const confirm = useConfirm();
  const [retention, setRetention] = useState<RetentionHours>(() => readRetention());
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [search, setSearch] = useState("");
  const [loading, setLoading] = useState(true);
  const [pageError, setPageError] = useState<string | null>(null);
  const [target, setTarget] = useState<HistoryEntry | null>(null);
  const [message, setMessage] = useState("");
  const [dialogError, setDialogError] = useState<string | null>(null);
  // Only the newest load may land: a slow one must not bring back what a later one dropped.
  const loadCount = useRef(0);
  const loadsRunning = useRef(0);
  const mounted = useMounted();

  const load = useCallback(
    async (shown: boolean) => {
      const mine = ++loadCount.current;
      const current = () => mounted.current && mine === loadCount.current;
      if (shown) setLoading(true);
      loadsRunning.current += 1;
      try {
        // A shown load shows the first screen as soon as the newest rows are read; the rest
        // follows. A silent one replaces the list once, so that the list never shrinks under
        // a user scrolled far down.
        const newest = {
          count: NEWEST_SHOWN_FIRST,
          shown: (first: HistoryEntry[]) => {
            if (!current()) return;
            setEntries(first);
            setLoading(false);
          },
        };
        const listed = await history.listEntries({ retentionHours: retention, ...(shown ? { newest } : {}) });
        if (!current()) return;
        setEntries(listed);
        setPageError(null);
      } catch (error) {
        if (current()) setPageError(failureText(error, t("desktop:history.loadFailed")));
      } finally {
        loadsRunning.current -= 1;
        if (shown && current()) setLoading(false);
      }
    },
    [history, retention, t, mounted],
  );

  useEffect(() => {
    void load(true);
  }, [load]);

  // A change notice (a new dictation, a deletion, feedback) is applied to the shown entries
  // rather than listing them all again. While a load runs, its answer may or may not hold the
  // change: a silent load after it settles that.
  useEffect(
    () =>
      history.onHistoryChanged((change) => {
        if (loadsRunning.current > 0) void load(false);
        else setEntries((shown) => withChange(shown, change, retention));
      }),
    [history, load, retention],
  );

  // Grouped once per list; a search key only filters the groups.
  const allGroups = useMemo(() => groupByDay(entries), [entries]);
  const groups = useMemo(() => filterGroups(allGroups, search), [allGroups, search]);

  function chooseRetention(value: string) {
    const option = RETENTION_OPTIONS.find(({ hours }) => String(hours) === value);
    if (!option) return;
    writeRetention(option.hours);
    setRetention(option.hours);
  }

  async function copyEntry(entry: HistoryEntry) {
    try {
      await invoke("copy_to_clipboard", { text: entry.text });
      setPageError(null);
    } catch (error) {
      setPageError(failureText(error, t("desktop:history.copyTranscriptFailed")));
    }
  }

  function openFeedback(entry: HistoryEntry) {
    setTarget(entry);
    setMessage(entry.feedback ?? "");
    setDialogError(null);
  }

  function closeFeedback() {
    setTarget(null);
    setMessage("");
    setDialogError(null);
  }

  async function saveFeedback() {
    const text = message.trim();
    if (!target || !text) return;
    setDialogError(null);
    let savedLocally = false;
    const showSaved = async (id: string, saved: string) => {
      const at = new Date();
      await history.saveFeedback(id, saved, at);
      savedLocally = true;
      const stamp = { feedback: saved, feedbackUpdatedAt: at.toISOString() };
      setEntries((shown) => withChange(shown, { kind: "feedback", id, ...stamp }, retention));
    };
    try {
      await sendHistoryFeedback({ ...feedback, history: { saveFeedback: showSaved } }, target, text);
    } catch (error) {
      // The local save failing is the page's; a failed send keeps the dialog for a retry.
      if (savedLocally) setDialogError(t("desktop:history.feedbackSendFailed"));
      else setPageError(failureText(error, t("desktop:history.feedbackSaveFailed")));
      return;
    }
    closeFeedback();
    setPageError(null);
  }

  async function removeEntry(entry: HistoryEntry) {
    const confirmed = await confirm({
      title: t("desktop:history.deleteConfirmTitle"),
      message: t("desktop:history.deleteConfirmMessage"),
      confirmText: t("desktop:history.deleteConfirmButton"),
      cancelText: t("common:cancel"),
    });
    if (!confirmed) return;
    try {
      await history.deleteEntry(entry.id);
    } catch (error) {
      setPageError(failureText(error, t("desktop:history.deleteFailed")));
      return;
    }
    setEntries((shown) => withChange(shown, { kind: "deleted", id: entry.id }, retention));
    // The confirmation is modal: the feedback target cannot have changed while it was asked.
    if (target?.id === entry.id) closeFeedback();
    setPageError(null);
  }

  // The rows' handlers stay the same functions from render to render, so that a change to one
  // entry (or a search key) draws only the rows it changes; they call this render's functions.
  const latest = useRef({ copyEntry, openFeedback, removeEntry });
  useLayoutEffect(() => {
    latest.current = { copyEntry, openFeedback, removeEntry };
  });
  const onCopy = useCallback((entry: HistoryEntry) => latest.current.copyEntry(entry), []);
  const onFeedback = useCallback((entry: HistoryEntry) => latest.current.openFeedback(entry), []);
  const onDelete = useCallback((entry: HistoryEntry) => void latest.current.removeEntry(entry), []);

  function listArea() {
    if (loading) return <p className="pg-note">{t("desktop:history.loading")}</p>;
    if (entries.length === 0) return <p className="pg-note">{t("desktop:history.empty")}</p>;
    if (groups.length === 0) return <p className="pg-note">{t("desktop:history.noSearchResults")}</p>;
    return <HistoryList groups={groups} onCopy={onCopy} onFeedback={onFeedback} onDelete={onDelete} />;
  }

  return (
    <div className="hp-page">
      <PageHeader title={t("desktop:history.title")} subtitle={t("desktop:history.retentionHint")} />
      <div className="hp-tools">
        <Input
          className="zk-input hp-search"
          type="search"
          value={search}
          placeholder={t("desktop:history.searchHistoryPlaceholder")}
          aria-label={t("desktop:history.searchLabel")}
          onChange={(event) => setSearch(event.target.value)}
        />
        <label className="hp-retention">
          <span>{t("desktop:history.retentionLabel")}</span>
          <Select
            value={String(retention)}
            options={RETENTION_OPTIONS.map(({ hours, labelKey }) => ({ value: String(hours), label: t(labelKey) }))}
            onValueChange={chooseRetention}
          />
        </label>
      </div>
      <PageAlert text={pageError} />
      <div className="hp-list">{listArea()}</div>
      <FeedbackDialog
        entry={target}
        message={message}
        error={dialogError}
        onMessageChange={setMessage}
        onSave={() => void saveFeedback()}
        onClose={closeFeedback}
      />
    </div>
  );
}
