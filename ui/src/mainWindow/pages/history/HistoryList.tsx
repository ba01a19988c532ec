// The day groups and their rows, drawn only where the user can see them (and a few rows beyond):
// a month of history holds thousands of entries, and drawing every one made opening the page, each
// search key and each change cost seconds. The list keeps its full height, so the page scrolls as
// if every row were there; each row is measured once drawn, as its text wraps and expands.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";

import type { HistoryEntry } from "../../../history/historyStore";
import { HistoryRow } from "./HistoryRow";
import { type DayGroup, listItems } from "./historyView";

export interface HistoryListProps {
  groups: DayGroup[];
  onCopy: (entry: HistoryEntry) => Promise<void>;
  onFeedback: (entry: HistoryEntry) => void;
  onDelete: (entry: HistoryEntry) => void;
}

// Guesses until a row is drawn and measured: a heading, and a row of one or of two lines (the
// text is clamped to two), by its length against the list's width. Close guesses keep the
// scroll bar steady and spare corrections when the user jumps far.
const DAY_HEIGHT = 42;
const ONE_LINE_ROW_HEIGHT = 67;
const TWO_LINE_ROW_HEIGHT = 85;
// A character of the rows' text is about this wide, on average.
const CHARACTER_WIDTH = 8;
// Rows drawn beyond each edge of the visible part, so that a scroll shows rows at once.
const OVERSCAN = 8;

// The element whose scrolling moves the list: the page's scrolling area in the window's frame.
function scrollingAncestor(node: HTMLElement): HTMLElement {
  for (let parent = node.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll") return parent;
  }
  return document.documentElement;
}

export function HistoryList({ groups, onCopy, onFeedback, onDelete }: HistoryListProps) {
  const items = useMemo(() => listItems(groups), [groups]);
  const listRef = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  // Where the list starts inside the scrolling area (below the page's header and tools), and
  // how wide it is.
  const [listTop, setListTop] = useState(0);
  const [listWidth, setListWidth] = useState(0);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());

  const onToggle = useCallback((entry: HistoryEntry) => {
    setExpanded((ids) => {
      const next = new Set(ids);
      if (!next.delete(entry.id)) next.add(entry.id);
      return next;
    });
  }, []);

  useLayoutEffect(() => {
    if (listRef.current) setScroller(scrollingAncestor(listRef.current));
  }, []);

  // What is above the list (an alert line, tools that wrap) may change its start at any render.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || !scroller) return;
    const box = list.getBoundingClientRect();
    const top = box.top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    setListTop((current) => (Math.abs(current - top) < 0.5 ? current : top));
    setListWidth((current) => (Math.abs(current - box.width) < 0.5 ? current : box.width));
  });

  // Both stay the same functions while the items do: the list lays out every item again (all of a
  // month's history) whenever the key function changes.
  const getItemKey = useCallback((index: number) => items[index]?.key ?? index, [items]);
  const estimateSize = useCallback(
    (index: number) => {
      const item = items[index];
      if (!item || item.kind === "day") return DAY_HEIGHT;
      return item.entry.text.length * CHARACTER_WIDTH > listWidth ? TWO_LINE_ROW_HEIGHT : ONE_LINE_ROW_HEIGHT;
    },
    [items, listWidth],
  );
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    scrollMargin: listTop,
  });

  // Another width wraps every text anew: what was measured no longer holds.
  useLayoutEffect(() => {
    if (listWidth > 0) virtualizer.measure();
  }, [listWidth, virtualizer]);

  return (
    <div ref={listRef} className="hp-rows" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((virtual) => {
        const item = items[virtual.index];
        if (!item) return null;
        return (
          <div
            key={virtual.key}
            data-index={virtual.index}
            ref={virtualizer.measureElement}
            className={item.kind === "day" ? "hp-item hp-day-item" : "hp-item"}
            style={{ transform: `translateY(${virtual.start - listTop}px)` }}
          >
            {item.kind === "day" ? (
              <h2 className="hp-day">{item.heading}</h2>
            ) : (
              <HistoryRow
                entry={item.entry}
                expanded={expanded.has(item.entry.id)}
                onToggle={onToggle}
                onCopy={onCopy}
                onFeedback={onFeedback}
                onDelete={onDelete}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
