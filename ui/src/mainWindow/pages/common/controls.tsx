// The small pieces the signed-in pages share.
import type { ReactNode } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Input, Modal } from "../../../kit";
import { leaveOnEnter } from "./leaveOnEnter";

export function IconButton({
  label,
  onClick,
  disabled = false,
  tooltip = true,
  children,
}: {
  label: string;
  onClick: () => void;
  disabled?: boolean;
  tooltip?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="pg-icon-button"
      aria-label={label}
      title={tooltip ? label : undefined}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function PageAlert({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="pg-alert" role="alert">
      {text}
    </p>
  );
}

export interface ListItem {
  id: number;
  name: ReactNode;
  sub?: ReactNode;
}

// The left column of the list-and-detail pages.
export function SelectableList({
  items,
  selectedId,
  onSelect,
}: {
  items: ListItem[];
  selectedId: number | null;
  onSelect: (id: number) => void;
}) {
  return (
    <ul className="pg-list">
      {items.map((item) => (
        <li key={item.id}>
          <button type="button" className="pg-list-item" aria-current={item.id === selectedId} onClick={() => onSelect(item.id)}>
            <span className="pg-list-name">{item.name}</span>
            {item.sub !== undefined && <span className="pg-list-sub">{item.sub}</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}

// A field edited in place: typing changes the shown copy, leaving it (or Enter) saves.
export function InlineField({
  label,
  value,
  placeholder,
  large = false,
  onChange,
  onLeave,
}: {
  label: string;
  value: string;
  placeholder?: string;
  large?: boolean;
  onChange: (value: string) => void;
  onLeave: () => void;
}) {
  return (
    <Input
      className={large ? "zk-input pg-inline pg-inline-large" : "zk-input pg-inline"}
      aria-label={label}
      placeholder={placeholder}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      onBlur={onLeave}
      onKeyDown={leaveOnEnter}
    />
  );
}

export interface Choice {
  key: string;
  label: string;
  content: ReactNode;
}

// A dialog that offers a list of things to pick, or says there is none.
export function PickDialog({
  open,
  onClose,
  title,
  subtitle,
  empty,
  choices,
  onPick,
}: {
  open: boolean;
  onClose: () => void;
  title: string;
  subtitle: string;
  empty: string;
  choices: Choice[];
  onPick: (key: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <Modal open={open} onClose={onClose} title={title} subtitle={subtitle} closeLabel={t("common:dismiss")}>
      {choices.length === 0 ? (
        <p className="pg-note">{empty}</p>
      ) : (
        <div className="pg-choices">
          {choices.map((choice) => (
            <button key={choice.key} type="button" className="pg-choice" aria-label={choice.label} onClick={() => onPick(choice.key)}>
              {choice.content}
            </button>
          ))}
        </div>
      )}
    </Modal>
  );
}
