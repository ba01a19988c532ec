import { createContext, type ReactNode, useContext, useId } from "react";

interface FieldControlProps {
  id: string;
  "aria-invalid"?: true;
  "aria-describedby"?: string;
}

const FieldContext = createContext<FieldControlProps | null>(null);

// The control inside a field takes its id, its invalid state and its description from it.
export function useFieldControl(): FieldControlProps | Record<string, never> {
  return useContext(FieldContext) ?? {};
}

export interface FieldProps {
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  children: ReactNode;
}

export function Field({ label, hint, error, children }: FieldProps) {
  const id = useId();
  const messageId = `${id}-message`;
  const hasError = error !== undefined && error !== null && error !== "";
  const hasMessage = hasError || (hint !== undefined && hint !== null && hint !== "");
  const control: FieldControlProps = { id: `${id}-control` };
  if (hasError) control["aria-invalid"] = true;
  if (hasMessage) control["aria-describedby"] = messageId;
  return (
    <div className="zk-field">
      <label className="zk-field-label" htmlFor={control.id}>
        {label}
      </label>
      <FieldContext.Provider value={control}>{children}</FieldContext.Provider>
      {hasError ? (
        <div id={messageId} className="zk-field-error" role="alert">
          {error}
        </div>
      ) : (
        hasMessage && (
          <div id={messageId} className="zk-field-hint">
            {hint}
          </div>
        )
      )}
    </div>
  );
}
