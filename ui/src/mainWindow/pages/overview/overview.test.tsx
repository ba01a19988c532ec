import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { activeContext } from "../../../account/activeContext";
import type { AccountClient } from "../../../account/client";
import { renderPage, SCREEN_TEST } from "../../../test/renderPage";
import { createOverviewLoader } from "./overviewLoader";
import { dailyBars, milestoneMeta, savedTime, savedWorkdays, streakDots, weekOverWeekDelta, type OverviewRecord } from "./overviewModel";
import { OverviewPage } from "./OverviewPage";

const record: OverviewRecord = {
  savedMinutes: 59.6,
  totalChars: 48210,
  avgCharsPerMin: 142,
  sessions: 1287,
  avgCharsPerSession: 37.5,
  speedMultiple: 3.2,
  dailyMinutes: [1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 0],
  streak: { current: 3, best: 9 },
  milestones: [
    { id: "first-dictation", state: "earned", current: 1, target: 1 },
    { id: "chars-50k", state: "progress", current: 48210, target: 50000 },
  ],
};

describe("overview figures", () => {
  it.each<[number, { hours: number; minutes: number }, number | null]>([
    [59.6, { hours: 1, minutes: 0 }, 0.1],
    [0, { hours: 0, minutes: 0 }, null],
    [-5, { hours: 0, minutes: 0 }, null],
    [754, { hours: 12, minutes: 34 }, 1.6],
  ])("%s saved minutes", (minutes, time, workdays) => {
    expect(savedTime(minutes)).toEqual(time);
    expect(savedWorkdays(minutes)).toBe(workdays);
  });

  it.each<[string, number[] | null | undefined, string | null]>([
    ["13 entries", new Array(13).fill(1), null],
    ["a silent first week", [0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5], null],
    ["more in the last week", record.dailyMinutes, "+71%"],
    ["no change", new Array(14).fill(2), "+0%"],
    ["a drop", [2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1], "-50%"],
    ["no list", undefined, null],
  ])("week-over-week change with %s", (_, daily, delta) => {
    expect(weekOverWeekDelta(daily)).toBe(delta);
  });

  it("draws fourteen empty bars and seven dots off when nothing was dictated", () => {
    expect(dailyBars(new Array(14).fill(0)).map((bar) => bar.heightPercent)).toEqual(new Array(14).fill(0));
    expect(dailyBars(undefined)).toHaveLength(14);
    expect(streakDots(undefined)).toEqual(new Array(7).fill(false));
    expect(streakDots([5, 0, 0, 0, 0, 0, 0, 3])).toEqual([false, false, false, false, false, false, true]);
  });

  it.each<[Parameters<typeof milestoneMeta>[0], string, Record<string, unknown>]>([
    [{ id: "streak-14", state: "earned", current: 15 }, "desktop:overview.milestoneMetaStreakBest", { days: 15 }],
    [{ id: "streak-30", state: "locked" }, "desktop:overview.milestoneMetaStreakProgress", { current: 0, target: 0 }],
    [{ id: "chars-50k", state: "earned", current: 51234 }, "desktop:overview.milestoneMetaCharsEarned", { count: "51,234" }],
    [{ id: "chars-100k", state: "progress", current: 51234, target: 100000 }, "desktop:overview.milestoneMetaProgress", { current: "51,234", target: "100,000" }],
    [{ id: "speed-100", state: "progress", current: 88 }, "desktop:overview.milestoneMetaSpeed", { speed: 88 }],
    [{ id: "first-dictation", state: "earned" }, "desktop:overview.milestoneMetaDone", {}],
  ])("milestone meta of %j", (milestone, key, values) => {
    expect(milestoneMeta(milestone)).toEqual({ key, values });
  });
});

function deferredClient() {
  const pending: { path: string; resolve: (value: unknown) => void; reject: (error: unknown) => void }[] = [];
  const request = vi.fn(
    (path: string) => new Promise((resolve, reject) => pending.push({ path, resolve, reject })),
  );
  return { client: { request, upload: vi.fn() } as unknown as AccountClient, pending };
}

describe("overview loading", () => {
  it("shows only the answer of the newest load", async () => {
    const { client, pending } = deferredClient();
    const states: unknown[] = [];
    const loader = createOverviewLoader(client, (state) => states.push(state));
    const week = loader.load("week");
    const month = loader.load("month");
    pending[1]?.resolve({ ...record, sessions: 2 });
    pending[0]?.resolve({ ...record, sessions: 1 });
    await Promise.all([week, month]);
    expect(pending.map((call) => call.path)).toEqual(["/api/v1/overview?period=week", "/api/v1/overview?period=month"]);
    expect(states.at(-1)).toMatchObject({ record: { sessions: 2 }, loading: false, failed: false });
  });

  const { streak: _streak, ...withoutStreak } = record;
  it.each<[string, unknown]>([
    ["without its streak", withoutStreak],
    ["with a streak of text", { ...record, streak: { current: "3", best: 9 } }],
    ["with a milestone of an unknown state", { ...record, milestones: [{ id: "x", state: "won" }] }],
    ["without its figures", { streak: record.streak, milestones: [] }],
    ["that is empty", null],
  ])("fails a load answered by a record %s", async (_, answer) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { client, pending } = deferredClient();
    const states: { failed: boolean; record: unknown }[] = [];
    const loader = createOverviewLoader(client, (state) => states.push(state));
    const load = loader.load("all");
    pending[0]?.resolve(answer);
    await load;
    expect(states.at(-1)).toMatchObject({ record: null, failed: true, loading: false });
    expect(logged).toHaveBeenCalledWith("Overview load failed", expect.objectContaining({ name: "UnexpectedAnswerError" }));
  });

  it("shows its error, not a broken page, for an answer without the streak", SCREEN_TEST, async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { client, pending } = deferredClient();
    renderPage(<OverviewPage client={client} />);
    await act(async () => pending[0]?.resolve(withoutStreak));
    expect(screen.getByRole("alert").textContent).toBe("Couldn't load your overview. Please try again.");
  });

  it("keeps the record shown when a later load fails, and shows the error only without one", SCREEN_TEST, async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { client, pending } = deferredClient();
    vi.stubGlobal("matchMedia", () => ({ matches: true }));
    renderPage(<OverviewPage client={client} />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    await act(async () => pending[0]?.reject(new TypeError("Failed to fetch")));
    expect(screen.getByRole("alert").textContent).toBe("Couldn't load your overview. Please try again.");

    act(() => activeContext.set("team-1"));
    await act(async () => pending[1]?.resolve(record));
    expect(screen.getByTestId("overview-saved").textContent).toBe("1hr0min");
    expect(screen.getByText("~0.1 workdays")).toBeTruthy();
    expect(screen.getByTestId("overview-total-chars").textContent).toBe("48,210");
    expect(screen.getByText("+71% vs last week")).toBeTruthy();
    expect(screen.getByText("1 / 2 unlocked")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "This week" }));
    expect(pending[2]?.path).toBe("/api/v1/overview?period=week");
    expect(screen.getByRole("button", { name: "This week" }).getAttribute("aria-pressed")).toBe("true");
    await act(async () => pending[2]?.reject(new Error("500")));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByTestId("overview-total-chars").textContent).toBe("48,210");
  });
});
