// What the history page shows of the stored entries: the search filter and the day groups.
import type { HistoryEntry } from "../../../history/historyStore";
import { onFirstUse } from "../../../i18n/onFirstUse";

export interface DayGroup {
  heading: string;
  entries: HistoryEntry[];
}

// The system's default locale and time zone, as the user reads dates everywhere else.
const dayFormat = onFirstUse(() => new Intl.DateTimeFormat(undefined, { year: "numeric", month: "long", day: "numeric" }));
const timeFormat = onFirstUse(() => new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }));

export const dayHeadingOf = (createdAt: string) => dayFormat().format(new Date(createdAt));
export const timeOf = (createdAt: string) => timeFormat().format(new Date(createdAt));

// Exact and case-sensitive: the user looks for the words as they were dictated.
export function filterEntries(entries: HistoryEntry[], search: string): HistoryEntry[] {
  const needle = search.trim();
  return needle ? entries.filter((entry) => entry.text.includes(needle)) : entries;
}

// Groups keep the order of their first entry, entries their order inside a group.
export function groupByDay(entries: HistoryEntry[], headingOf: (createdAt: string) => string = dayHeadingOf): DayGroup[] {
  const groups = new Map<string, HistoryEntry[]>();
  for (const entry of entries) {
    const heading = headingOf(entry.createdAt);
    const group = groups.get(heading);
    if (group) group.push(entry);
    else groups.set(heading, [entry]);
  }
  return [...groups].map(([heading, grouped]) => ({ heading, entries: grouped }));
}
