import { type ReactNode, useId, useState } from "react";

export function StatusTag({ children }: { children: ReactNode }) {
  return <span className="zk-status">{children}</span>;
}

export interface SettingRowProps {
  label: ReactNode;
  description?: ReactNode;
  control?: ReactNode;
  children?: ReactNode;
}

export function SettingRow({ label, description, control, children }: SettingRowProps) {
  return (
    <div className="zk-row">
      <div className="zk-row-text">
        <div className="zk-row-label">{label}</div>
        {description && <div className="zk-row-description">{description}</div>}
      </div>
      <div className="zk-row-control">{control}</div>
      {children && <div className="zk-row-support">{children}</div>}
    </div>
  );
}

export interface NumberedSectionProps {
  number: string;
  title: ReactNode;
  description?: ReactNode;
  children: ReactNode;
}

export function NumberedSection({ number, title, description, children }: NumberedSectionProps) {
  const titleId = useId();
  return (
    <section className="zk-section" aria-labelledby={titleId}>
      <div className="zk-section-number" aria-hidden="true">
        {number}
      </div>
      <div>
        <h2 id={titleId} className="zk-section-title">
          {title}
        </h2>
        {description && <p className="zk-section-description">{description}</p>}
        {children}
      </div>
    </section>
  );
}

export interface DisclosureProps {
  showLabel: string;
  hideLabel: string;
  initiallyOpen?: boolean;
  children: ReactNode;
}

export function Disclosure({ showLabel, hideLabel, initiallyOpen = false, children }: DisclosureProps) {
  const [open, setOpen] = useState(initiallyOpen);
  const contentId = useId();
  return (
    <div className="zk-disclosure">
      <button
        type="button"
        className="zk-button zk-disclosure-toggle"
        data-kind="ghost"
        aria-expanded={open}
        aria-controls={contentId}
        onClick={() => setOpen((value) => !value)}
      >
        <span className="zk-disclosure-chevron" aria-hidden="true">
          ›
        </span>
        {open ? hideLabel : showLabel}
      </button>
      <div id={contentId} hidden={!open}>
        {open && children}
      </div>
    </div>
  );
}

export interface NavItemProps {
  label: ReactNode;
  hint?: ReactNode;
  current?: boolean;
  onSelect: () => void;
}

export function NavItem({ label, hint, current = false, onSelect }: NavItemProps) {
  return (
    <button type="button" className="zk-nav-item" aria-current={current ? "page" : undefined} onClick={onSelect}>
      <span>{label}</span>
      {hint && <span className="zk-nav-hint">{hint}</span>}
    </button>
  );
}

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
}

export function PageHeader({ title, subtitle, actions }: PageHeaderProps) {
  return (
    <header className="zk-page-header">
      <div>
        <h1 className="zk-page-title">{title}</h1>
        {subtitle && <p className="zk-page-subtitle">{subtitle}</p>}
      </div>
      {actions && <div>{actions}</div>}
    </header>
  );
}
