// The pages of the signed-in frame, in navigation order, with the component each shows.
// A page that is not built yet shows the frame's placeholder.
import type { ComponentType } from "react";

export const PAGE_IDS = ["overview", "settings", "history", "dictionary", "app-rules", "referral", "team"] as const;
export type PageId = (typeof PAGE_IDS)[number];

export interface NavEntry {
  id: PageId;
  labelKey: string;
  hintKey: string;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { id: "overview", labelKey: "desktop:sidebar.overview", hintKey: "desktop:sidebar.overviewHint" },
  { id: "settings", labelKey: "desktop:sidebar.settings", hintKey: "desktop:sidebar.settingsHint" },
  { id: "history", labelKey: "desktop:sidebar.history", hintKey: "desktop:sidebar.historyHint" },
  { id: "dictionary", labelKey: "desktop:sidebar.dictionary", hintKey: "desktop:sidebar.dictionaryHint" },
  { id: "app-rules", labelKey: "desktop:sidebar.profiles", hintKey: "desktop:sidebar.profilesHint" },
  { id: "referral", labelKey: "desktop:sidebar.referral", hintKey: "desktop:sidebar.referralHint" },
  { id: "team", labelKey: "desktop:sidebar.team", hintKey: "desktop:sidebar.teamHint" },
];

export type PageTable = Partial<Record<PageId, ComponentType>>;

export interface ContextRole {
  mode: string;
  role: string;
}

// Only the owner of the active team context manages its members.
export function isTeamItemShown(context: ContextRole | null | undefined): boolean {
  return context?.mode === "team" && context.role === "owner";
}

export function navEntriesFor(teamItemShown: boolean): NavEntry[] {
  return NAV_ENTRIES.filter((entry) => entry.id !== "team" || teamItemShown);
}

// The team page cannot stay open once its item is gone: the settings page takes over.
export function reachablePage(page: PageId, teamItemShown: boolean): PageId {
  return page === "team" && !teamItemShown ? "settings" : page;
}
