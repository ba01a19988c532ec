// What the history page shows of the stored entries: the search filter, the day groups, and
// the groups laid out as one list of headings and rows for the list that draws only what is seen.
import type { HistoryChange, HistoryEntry } from "../../../history/historyStore";
import { onFirstUse } from "../../../i18n/onFirstUse";

export interface DayGroup {
  heading: string;
  entries: HistoryEntry[];
}

// The system's default locale and time zone, as the user reads dates everywhere else.
const dayFormat = onFirstUse(() => new Intl.DateTimeFormat(undefined, { year: "numeric", month: "long", day: "numeric" }));
const timeFormat = onFirstUse(() => new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }));

// A month of history holds thousands of entries but only some thirty days: each day's heading is
// formatted once (formatting is the costly part), found again by the local date.
const headingsByDay = new Map<number, string>();
export function dayHeadingOf(createdAt: string): string {
  const date = new Date(createdAt);
  const day = date.getFullYear() * 10_000 + date.getMonth() * 100 + date.getDate();
  let heading = headingsByDay.get(day);
  if (heading === undefined) {
    heading = dayFormat().format(date);
    headingsByDay.set(day, heading);
  }
  return heading;
}
export const timeOf = (createdAt: string) => timeFormat().format(new Date(createdAt));

// Exact and case-sensitive: the user looks for the words as they were dictated.
export function filterEntries(entries: HistoryEntry[], search: string): HistoryEntry[] {
  const needle = search.trim();
  return needle ? entries.filter((entry) => entry.text.includes(needle)) : entries;
}

// The groups of a search: each group's matching entries, groups without one left out. The same
// as grouping the matching entries (entries come newest first, so each day's are together), but
// without formatting every entry's day again at each key; no search answers the groups as given.
export function filterGroups(groups: DayGroup[], search: string): DayGroup[] {
  const needle = search.trim();
  if (!needle) return groups;
  const found: DayGroup[] = [];
  for (const group of groups) {
    const entries = filterEntries(group.entries, needle);
    if (entries.length > 0) found.push({ heading: group.heading, entries });
  }
  return found;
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

export type ListItem = { kind: "day"; key: string; heading: string } | { kind: "entry"; key: string; entry: HistoryEntry };

// Each group's heading followed by its rows. Keys stay with what they name across searches and
// changes, so that a row keeps its measured height and React its element.
// Kept per list of groups: clearing a search brings back the whole list's groups, whose items
// are then not laid out again.
const itemsOfGroups = new WeakMap<DayGroup[], ListItem[]>();
export function listItems(groups: DayGroup[]): ListItem[] {
  const known = itemsOfGroups.get(groups);
  if (known) return known;
  const items: ListItem[] = [];
  for (const { heading, entries } of groups) {
    items.push({ kind: "day", key: `day:${heading}`, heading });
    for (const entry of entries) items.push({ kind: "entry", key: `entry:${entry.id}`, entry });
  }
  itemsOfGroups.set(groups, items);
  return items;
}

const HOUR_MS = 3_600_000;

// The shown entries after a change notice, without listing them again; the same array when the
// change is not among them, so that nothing is drawn again. An added entry takes its place by
// time, and the entries its insertion purged (older than the retention before its time) go.
export function withChange(entries: HistoryEntry[], change: HistoryChange, retentionHours: number): HistoryEntry[] {
  switch (change.kind) {
    case "added": {
      const { entry } = change;
      if (entries.some((shown) => shown.id === entry.id)) return entries;
      const cutOff = new Date(new Date(entry.createdAt).getTime() - retentionHours * HOUR_MS).toISOString();
      const kept = entries.filter((shown) => !(shown.createdAt < cutOff));
      const at = kept.findIndex((shown) => shown.createdAt <= entry.createdAt);
      return at < 0 ? [...kept, entry] : [...kept.slice(0, at), entry, ...kept.slice(at)];
    }
    case "feedback": {
      const at = entries.findIndex((shown) => shown.id === change.id);
      if (at < 0) return entries;
      const changed = { ...entries[at]!, feedback: change.feedback, feedbackUpdatedAt: change.feedbackUpdatedAt };
      return [...entries.slice(0, at), changed, ...entries.slice(at + 1)];
    }
    case "deleted": {
      const kept = entries.filter((shown) => shown.id !== change.id);
      return kept.length === entries.length ? entries : kept;
    }
    case "cleared":
      return entries.length === 0 ? entries : [];
  }
}
