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

// Guesses until a row is drawn and measured: a heading, and a row of two lines.
const DAY_HEIGHT = 42;
const ROW_HEIGHT = 78;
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
  // Where the list starts inside the scrolling area (below the page's header and tools).
  const [listTop, setListTop] = useState(0);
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
    const top = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    setListTop((current) => (Math.abs(current - top) < 0.5 ? current : top));
  });

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller,
    estimateSize: (index) => (items[index]?.kind === "day" ? DAY_HEIGHT : ROW_HEIGHT),
    getItemKey: (index) => items[index]?.key ?? index,
    overscan: OVERSCAN,
    scrollMargin: listTop,
  });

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
