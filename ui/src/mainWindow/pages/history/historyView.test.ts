import { describe, expect, it } from "vitest";

import type { HistoryChange, HistoryEntry } from "../../../history/historyStore";
import { dayHeadingOf, filterEntries, filterGroups, groupByDay, listItems, withChange } from "./historyView";

const entry = (id: string, createdAt: string, text = `text ${id}`): HistoryEntry => ({
  id,
  text,
  createdAt,
  feedback: null,
  feedbackUpdatedAt: null,
  hasAudio: false,
});

// A fixed zone and locale, so that midnight falls where the test says.
const taipeiDay = (createdAt: string) =>
  new Intl.DateTimeFormat("en-US", { timeZone: "Asia/Taipei", year: "numeric", month: "long", day: "numeric" }).format(
    new Date(createdAt),
  );

describe("the history list", () => {
  it("groups by the local day, splitting at local midnight and across years, in first-entry order", () => {
    const entries = [
      entry("a", "2026-05-10T16:30:00.000Z"), // 00:30 on 11 May in Taipei
      entry("b", "2026-05-10T15:30:00.000Z"), // 23:30 on 10 May
      entry("c", "2026-05-10T01:00:00.000Z"),
      entry("d", "2025-05-10T01:00:00.000Z"),
    ];
    expect(groupByDay(entries, taipeiDay).map((group) => [group.heading, group.entries.map(({ id }) => id)])).toEqual([
      ["May 11, 2026", ["a"]],
      ["May 10, 2026", ["b", "c"]],
      ["May 10, 2025", ["d"]],
    ]);
  });

  it.each([
    ["Meeting", ["m1"]],
    ["  Meeting  ", ["m1"]],
    ["meeting", ["m2"]],
    ["MEETING", []],
    ["   ", ["m1", "m2"]],
  ])("search %j finds %j (exact case, blanks around ignored)", (search, ids) => {
    const entries = [entry("m1", "2026-05-10T01:00:00.000Z", "Meeting notes"), entry("m2", "2026-05-10T02:00:00.000Z", "the meeting")];
    expect(filterEntries(entries, search).map(({ id }) => id)).toEqual(ids);
  });

  it.each(["Meeting", "meeting", " the ", "", "nothing like it"])("filters the groups for %j as grouping the matches would", (search) => {
    const entries = [
      entry("a", "2026-05-10T16:30:00.000Z", "Meeting at noon"),
      entry("b", "2026-05-10T15:30:00.000Z", "the meeting notes"),
      entry("c", "2026-05-09T01:00:00.000Z", "call the office"),
      entry("d", "2025-05-10T01:00:00.000Z", "Meeting the team"),
    ];
    const all = groupByDay(entries, taipeiDay);
    expect(filterGroups(all, search)).toEqual(groupByDay(filterEntries(entries, search), taipeiDay));
    if (!search.trim()) expect(filterGroups(all, search)).toBe(all);
  });

  it("formats each local day's heading as the system's own format does, and lays out headings before their rows", () => {
    const entries = [entry("a", "2026-05-10T12:00:00.000Z"), entry("b", "2026-05-10T11:00:00.000Z"), entry("c", "2026-04-02T09:00:00.000Z")];
    const format = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "long", day: "numeric" });
    for (const { createdAt } of entries) expect(dayHeadingOf(createdAt)).toBe(format.format(new Date(createdAt)));
    const items = listItems(groupByDay(entries));
    expect(items.map((item) => (item.kind === "day" ? item.heading : item.entry.id))).toEqual([
      dayHeadingOf(entries[0]!.createdAt),
      "a",
      "b",
      dayHeadingOf(entries[2]!.createdAt),
      "c",
    ]);
    expect(new Set(items.map((item) => item.key)).size).toBe(items.length);
    const groups = groupByDay(entries);
    expect(listItems(groups)).toBe(listItems(groups));
  });
});

describe("a change notice applied to the shown entries", () => {
  const HOUR = 3_600_000;
  const at = (hoursBefore: number) => new Date(Date.parse("2026-05-10T12:00:00.000Z") - hoursBefore * HOUR).toISOString();
  const shown = [entry("new", at(1)), entry("mid", at(5)), entry("old", at(30))];
  const ids = (entries: HistoryEntry[]) => entries.map(({ id }) => id);

  it.each<[string, HistoryChange, number, string[]]>([
    ["a new dictation goes first", { kind: "added", entry: entry("fresh", at(0)) }, 720, ["fresh", "new", "mid", "old"]],
    ["an entry given an earlier time takes its place by time", { kind: "added", entry: entry("between", at(3)) }, 720, ["new", "between", "mid", "old"]],
    ["what the insertion purged goes", { kind: "added", entry: entry("fresh", at(0)) }, 24, ["fresh", "new", "mid"]],
    ["a deletion", { kind: "deleted", id: "mid" }, 24, ["new", "old"]],
    ["clearing", { kind: "cleared" }, 24, []],
  ])("%s", (_name, change, retention, expected) => {
    expect(ids(withChange(shown, change, retention))).toEqual(expected);
  });

  it("changes only the entry given feedback, and nothing for an entry not shown", () => {
    const change: HistoryChange = { kind: "feedback", id: "mid", feedback: "typo", feedbackUpdatedAt: at(0) };
    const after = withChange(shown, change, 24);
    expect(after[1]).toMatchObject({ id: "mid", feedback: "typo", feedbackUpdatedAt: at(0) });
    expect([after[0], after[2]]).toEqual([shown[0], shown[2]]);
    expect(after[0]).toBe(shown[0]);
    for (const unseen of [
      { ...change, id: "elsewhere" },
      { kind: "deleted", id: "elsewhere" },
      { kind: "added", entry: shown[0]! },
    ] satisfies HistoryChange[]) {
      expect(withChange(shown, unseen, 24)).toBe(shown);
    }
  });
});
