import { describe, expect, it } from "vitest";

import type { HistoryEntry } from "../../../history/historyStore";
import { filterEntries, groupByDay } from "./historyView";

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
});
