// Small pieces the wizard's steps share.
import type { ReactNode } from "react";

export function StepHeader({ eyebrow, title, lead }: { eyebrow: string; title: string; lead: ReactNode }) {
  return (
    <header className="wz-step-header">
      <p className="wz-eyebrow">{eyebrow}</p>
      {/* Focused on every step change so that keyboard and screen-reader users start here. */}
      <h1 className="wz-title" tabIndex={-1}>
        {title}
      </h1>
      <p className="wz-lead">{lead}</p>
    </header>
  );
}

export function KeyCap({ children, animated = false }: { children: ReactNode; animated?: boolean }) {
  return (
    <kbd className="wz-keycap" data-animated={animated || undefined}>
      {children}
    </kbd>
  );
}

export function Wave({ bars, live = false }: { bars: number; live?: boolean }) {
  return (
    <span className="wz-wave" data-live={live || undefined} aria-hidden="true">
      {Array.from({ length: bars }, (_, index) => (
        <span key={index} className="wz-wave-bar" style={{ animationDelay: `${index * 90}ms` }} />
      ))}
    </span>
  );
}

export function CheckIcon() {
  return (
    <svg className="wz-icon" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M3.5 8.5l3 3 6-7" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function MicIcon() {
  return (
    <svg className="wz-icon" viewBox="0 0 16 16" aria-hidden="true">
      <rect x="5.5" y="1.5" width="5" height="8.5" rx="2.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
      <path d="M3 7.5a5 5 0 0 0 10 0M8 12.5v2" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
    </svg>
  );
}

export function ShieldIcon() {
  return (
    <svg className="wz-icon" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M8 1.5l5.5 2v4.2c0 3.3-2.3 5.8-5.5 6.8-3.2-1-5.5-3.5-5.5-6.8V3.5z" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinejoin="round" />
    </svg>
  );
}
