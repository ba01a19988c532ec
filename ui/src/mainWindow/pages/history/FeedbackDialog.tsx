import type { HistoryEntry } from "../../../history/historyStore";
import { useTranslation } from "../../../i18n/useTranslation";
import { Button, Field, Modal } from "../../../kit";
import { useFieldControl } from "../../../kit/Field";
import { PageAlert } from "../common/controls";

export interface FeedbackDialogProps {
  // Open exactly while an entry is the target.
  entry: HistoryEntry | null;
  message: string;
  error: string | null;
  onMessageChange: (message: string) => void;
  onSave: () => void;
  onClose: () => void;
}

export function FeedbackDialog({ entry, message, error, onMessageChange, onSave, onClose }: FeedbackDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal
      open={entry !== null}
      onClose={onClose}
      title={t("desktop:history.feedbackTitle")}
      subtitle={t("desktop:history.feedbackDescription")}
      closeLabel={t("common:dismiss")}
    >
      <div className="pg-dialog-form">
        <p className="hp-quote">「{entry?.text}」</p>
        <Field label={t("desktop:history.feedbackMessageLabel")}>
          <MessageBox value={message} onChange={onMessageChange} />
        </Field>
        <PageAlert text={error} />
        <Button className="pg-wide" disabled={message.trim() === ""} onClick={onSave}>
          {t("desktop:history.saveFeedbackButton")}
        </Button>
      </div>
    </Modal>
  );
}

// A plain three-row box: the field gives it its id and description.
function MessageBox({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  return (
    <textarea className="zk-textarea" rows={3} {...useFieldControl()} value={value} onChange={(event) => onChange(event.target.value)} />
  );
}
