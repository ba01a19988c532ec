// The overview's figures as the page shows them, worked out from the service's record.
import { z } from "zod";

import { onFirstUse } from "../../../i18n/onFirstUse";

export const PERIODS = ["week", "month", "all"] as const;
export type OverviewPeriod = (typeof PERIODS)[number];

const milestoneSchema = z.object({
  id: z.string(),
  state: z.enum(["earned", "progress", "locked"]),
  // Absent counts as 0.
  current: z.number().nullish(),
  target: z.number().nullish(),
});

// The record as the page reads it; an answer that is not one fails the load.
export const overviewRecordSchema = z.object({
  savedMinutes: z.number(),
  totalChars: z.number(),
  avgCharsPerMin: z.number(),
  sessions: z.number(),
  avgCharsPerSession: z.number(),
  speedMultiple: z.number(),
  // Fourteen empty days when absent.
  dailyMinutes: z.array(z.number()).nullish(),
  streak: z.object({ current: z.number(), best: z.number() }),
  milestones: z.array(milestoneSchema),
});

export type Milestone = z.infer<typeof milestoneSchema>;
export type OverviewRecord = z.infer<typeof overviewRecordSchema>;

const grouping = onFirstUse(() => new Intl.NumberFormat("en-US"));
export const groupThousands = (value: number) => grouping().format(value);

export function savedTime(savedMinutes: number): { hours: number; minutes: number } {
  const total = Math.max(0, Math.round(savedMinutes));
  return { hours: Math.floor(total / 60), minutes: total % 60 };
}

// Eight-hour workdays with one decimal; none when nothing was saved.
export function savedWorkdays(savedMinutes: number): number | null {
  if (!(savedMinutes > 0)) return null;
  return Math.round((savedMinutes / 60 / 8) * 10) / 10;
}

// The change of the last seven days against the seven before, in whole percent.
export function weekOverWeekDelta(dailyMinutes: readonly number[] | null | undefined): string | null {
  if (!dailyMinutes || dailyMinutes.length < 14) return null;
  const sum = (values: readonly number[]) => values.reduce((total, value) => total + value, 0);
  const before = sum(dailyMinutes.slice(0, 7));
  const after = sum(dailyMinutes.slice(7));
  if (before === 0) return null;
  const delta = Math.round(((after - before) / before) * 100);
  return `${delta >= 0 ? "+" : ""}${delta}%`;
}

export function dailyBars(dailyMinutes: readonly number[] | null | undefined): { value: number; heightPercent: number }[] {
  const values = dailyMinutes ?? new Array<number>(14).fill(0);
  const largest = Math.max(1, ...values);
  return values.map((value) => ({ value, heightPercent: Math.round((value / largest) * 100) }));
}

export function streakDots(dailyMinutes: readonly number[] | null | undefined): boolean[] {
  const values = dailyMinutes ?? new Array<number>(14).fill(0);
  return values.slice(-7).map((value) => value > 0);
}

export function milestoneFill(milestone: Milestone): number {
  const target = milestone.target ?? 0;
  if (!target) return 0;
  return Math.min(100, Math.round(((milestone.current ?? 0) / target) * 100));
}

export type MilestoneIcon = "check" | "clock" | "text" | "rising";

export function milestoneIcon(id: string): MilestoneIcon {
  if (id === "streak-14" || id === "streak-30") return "clock";
  if (id === "chars-50k" || id === "chars-100k") return "text";
  if (id === "speed-100") return "rising";
  return "check";
}

// The translation key and values of a tile's meta line.
export function milestoneMeta(milestone: Milestone): { key: string; values: Record<string, string | number> } {
  const current = milestone.current ?? 0;
  const target = milestone.target ?? 0;
  const earned = milestone.state === "earned";
  if (milestone.id.startsWith("streak")) {
    return earned
      ? { key: "desktop:overview.milestoneMetaStreakBest", values: { days: current } }
      : { key: "desktop:overview.milestoneMetaStreakProgress", values: { current, target } };
  }
  if (milestone.id.startsWith("chars")) {
    return earned
      ? { key: "desktop:overview.milestoneMetaCharsEarned", values: { count: groupThousands(current) } }
      : { key: "desktop:overview.milestoneMetaProgress", values: { current: groupThousands(current), target: groupThousands(target) } };
  }
  if (milestone.id === "speed-100") return { key: "desktop:overview.milestoneMetaSpeed", values: { speed: current } };
  return earned
    ? { key: "desktop:overview.milestoneMetaDone", values: {} }
    : { key: "desktop:overview.milestoneMetaProgress", values: { current, target } };
}

