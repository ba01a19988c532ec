import { createContext, type ReactNode, useCallback, useContext, useId, useLayoutEffect, useRef, useState } from "react";

import { Button } from "./Button";
import { isBackdropClick, useModalDialog } from "./nativeDialog";

export interface ConfirmRequest {
  title: string;
  message?: string;
  confirmText: string;
  cancelText: string;
}

type Ask = (request: ConfirmRequest) => Promise<boolean>;

interface QueuedAsk {
  id: number;
  request: ConfirmRequest;
  resolve: (answer: boolean) => void;
}

const ConfirmContext = createContext<Ask | null>(null);

export function useConfirm(): Ask {
  const ask = useContext(ConfirmContext);
  if (!ask) throw new Error("useConfirm must be used inside ZarnConfirmProvider");
  return ask;
}

// Serves every confirmation of the window: asks wait in order and are shown one at a time.
export function ZarnConfirmProvider({ children }: { children: ReactNode }) {
  const [queue, setQueue] = useState<QueuedAsk[]>([]);
  const nextId = useRef(1);

  const ask = useCallback<Ask>(
    (request) =>
      new Promise<boolean>((resolve) => {
        const id = nextId.current++;
        setQueue((waiting) => [...waiting, { id, request, resolve }]);
      }),
    [],
  );

  // Answers only the ask that is shown: a second event for an ask already answered (a
  // double click, a held key) finds another one in front and is dropped.
  const answer = useCallback((id: number, value: boolean) => {
    setQueue((waiting) => {
      const [first, ...rest] = waiting;
      if (!first || first.id !== id) return waiting;
      first.resolve(value);
      return rest;
    });
  }, []);

  const shown = queue[0];
  return (
    <ConfirmContext.Provider value={ask}>
      {children}
      {shown && <ConfirmDialog key="confirm" ask={shown} onAnswer={answer} />}
    </ConfirmContext.Provider>
  );
}

function ConfirmDialog({ ask, onAnswer }: { ask: QueuedAsk; onAnswer: (id: number, value: boolean) => void }) {
  const ref = useRef<HTMLDialogElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();
  useModalDialog(ref);
  useLayoutEffect(() => {
    cancel.current?.focus({ preventScroll: true });
  }, [ask.id]);

  const answerOnce = (value: boolean) => (event: { detail: number }) => {
    if (event.detail > 1) return;
    onAnswer(ask.id, value);
  };

  return (
    <dialog
      ref={ref}
      className="zk-dialog zk-confirm"
      aria-labelledby={titleId}
      aria-describedby={ask.request.message ? messageId : undefined}
      onKeyDownCapture={(event) => {
        // A key held down would otherwise answer the next ask too.
        if (event.repeat && (event.key === "Enter" || event.key === "Escape")) {
          event.preventDefault();
          event.stopPropagation();
        }
      }}
      onCancel={(event) => {
        event.preventDefault();
        onAnswer(ask.id, false);
      }}
      onClick={(event) => {
        if (isBackdropClick(event)) onAnswer(ask.id, false);
      }}
    >
      <div className="zk-dialog-head">
        <h2 id={titleId} className="zk-dialog-title">
          {ask.request.title}
        </h2>
      </div>
      {ask.request.message && (
        <p id={messageId} className="zk-dialog-body">
          {ask.request.message}
        </p>
      )}
      <div className="zk-dialog-actions">
        <Button ref={cancel} kind="secondary" onClick={answerOnce(false)}>
          {ask.request.cancelText}
        </Button>
        <Button kind="primary" onClick={answerOnce(true)}>
          {ask.request.confirmText}
        </Button>
      </div>
    </dialog>
  );
}
