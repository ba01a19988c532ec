// Drawn rather than typed: the glyphs of these symbols are missing from many system fonts.
// The pages of the main window share them.
const stroke = { fill: "none", stroke: "currentColor", strokeWidth: 1.3, strokeLinecap: "round", strokeLinejoin: "round" } as const;

function Icon({ children }: { children: React.ReactNode }) {
  return (
    <svg className="pg-icon" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
      {children}
    </svg>
  );
}

export function CopyIcon() {
  return (
    <Icon>
      <rect x="5.5" y="5.5" width="8" height="8" rx="1.5" {...stroke} />
      <path d="M10.5 3.5v-.5A1.5 1.5 0 0 0 9 1.5H4A1.5 1.5 0 0 0 2.5 3v5A1.5 1.5 0 0 0 4 9.5h.5" {...stroke} />
    </Icon>
  );
}

export function CheckIcon() {
  return (
    <Icon>
      <path d="M3 8.5l3 3 7-7" {...stroke} />
    </Icon>
  );
}

export function FeedbackIcon() {
  return (
    <Icon>
      <path d="M2.5 3.5A1 1 0 0 1 3.5 2.5h9a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H7l-3 3v-3h-.5a1 1 0 0 1-1-1z" {...stroke} />
    </Icon>
  );
}

export function TrashIcon() {
  return (
    <Icon>
      <path d="M2.5 4.5h11M6.5 4.5v-2h3v2M4 4.5l.7 9h6.6l.7-9M6.7 7v4.5M9.3 7v4.5" {...stroke} />
    </Icon>
  );
}

export function PersonIcon() {
  return (
    <Icon>
      <circle cx="8" cy="5.5" r="2.7" {...stroke} />
      <path d="M2.8 13.8c.6-2.6 2.7-4.1 5.2-4.1s4.6 1.5 5.2 4.1" {...stroke} />
    </Icon>
  );
}

export function BuildingIcon() {
  return (
    <Icon>
      <path d="M3 14V2.5h7V14M10 6.5h3V14M1.5 14h13M5.2 5h2.6M5.2 8h2.6M5.2 11h2.6" {...stroke} />
    </Icon>
  );
}

export function ChevronIcon() {
  return (
    <Icon>
      <path d="M4.5 10l3.5-3.5 3.5 3.5" {...stroke} />
    </Icon>
  );
}
