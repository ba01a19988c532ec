import {
  type ChangeEvent,
  type InputHTMLAttributes,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
  useLayoutEffect,
  useRef,
} from "react";

import { useFieldControl } from "./Field";

export function Input(props: InputHTMLAttributes<HTMLInputElement>) {
  return <input className="zk-input" {...useFieldControl()} {...props} />;
}

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, "onChange"> {
  options: SelectOption[];
  onValueChange: (value: string) => void;
}

export function Select({ options, onValueChange, ...rest }: SelectProps) {
  return (
    <select
      className="zk-select"
      {...useFieldControl()}
      {...rest}
      onChange={(event: ChangeEvent<HTMLSelectElement>) => onValueChange(event.target.value)}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export interface GrowingTextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  maxRows?: number;
}

// Grows with its content up to maxRows lines, then scrolls.
export function GrowingTextArea({ maxRows = 12, value, ...rest }: GrowingTextAreaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const area = ref.current;
    if (!area) return;
    const style = window.getComputedStyle(area);
    const fontSize = Number.parseFloat(style.fontSize) || 14;
    const lineHeight = Number.parseFloat(style.lineHeight) || fontSize * 1.5;
    const padding = (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0);
    const limit = lineHeight * maxRows + padding;
    area.style.height = "auto";
    const height = Math.min(area.scrollHeight, limit);
    area.style.height = `${height}px`;
    area.style.overflowY = area.scrollHeight > limit ? "auto" : "hidden";
  }, [value, maxRows]);
  return <textarea ref={ref} className="zk-textarea" rows={1} {...useFieldControl()} {...rest} value={value} />;
}

export interface SwitchProps {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  label: string;
}

export function Switch({ checked, onCheckedChange, disabled = false, label }: SwitchProps) {
  return (
    <input
      type="checkbox"
      role="switch"
      className="zk-switch"
      aria-label={label}
      checked={checked}
      disabled={disabled}
      onChange={(event) => {
        if (!disabled) onCheckedChange(event.target.checked);
      }}
    />
  );
}
