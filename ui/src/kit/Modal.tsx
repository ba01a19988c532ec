import { type ReactNode, useId, useLayoutEffect, useRef } from "react";

import { isBackdropClick, useModalDialog } from "./nativeDialog";

const FOCUSABLE_FIELDS = 'input:not([type="hidden"]):not(:disabled), select:not(:disabled), textarea:not(:disabled)';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  subtitle?: ReactNode;
  closeLabel: string;
  children: ReactNode;
}

export function Modal(props: ModalProps) {
  return props.open ? <OpenModal {...props} /> : null;
}

function OpenModal({ onClose, title, subtitle, closeLabel, children }: ModalProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useModalDialog(ref);
  useLayoutEffect(() => {
    body.current?.querySelector<HTMLElement>(FOCUSABLE_FIELDS)?.focus({ preventScroll: true });
  }, []);

  return (
    <dialog
      ref={ref}
      className="zk-dialog zk-modal"
      aria-labelledby={titleId}
      // Escape asks the owner to close instead of closing behind its back.
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      onClick={(event) => {
        if (isBackdropClick(event)) onClose();
      }}
    >
      <div className="zk-dialog-head">
        <div className="zk-dialog-titles">
          <h2 id={titleId} className="zk-dialog-title">
            {title}
          </h2>
          {subtitle && <p className="zk-dialog-subtitle">{subtitle}</p>}
        </div>
        <button type="button" className="zk-button" data-kind="ghost" data-size="sm" aria-label={closeLabel} onClick={onClose}>
          ×
        </button>
      </div>
      <div ref={body} className="zk-dialog-body">
        {children}
      </div>
    </dialog>
  );
}
