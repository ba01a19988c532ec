import { describe, expect, it, vi } from "vitest";

import { sql } from "../native/services";
import { nativeDouble } from "../test/nativeDouble";
import { createHistoryStore } from "./historyStore";
import { HistoryEntryNotSavedError } from "./historyWriteError";
import { readRetentionHours, writeRetentionHours } from "./retention";
import { installNativeHistory } from "./testing/nativeHistoryDouble";

const NOW = new Date("2026-05-10T12:00:00.000Z");
const HOUR = 3_600_000;
const before = (ms: number) => new Date(NOW.getTime() - ms).toISOString();

function setUp() {
  const native = installNativeHistory();
  let ids = 0;
  const store = createHistoryStore(sql, { now: () => NOW, newId: () => `entry-${++ids}` });
  const changes = vi.fn();
  store.onHistoryChanged(changes);
  return { native, store, changes };
}

describe("the retention setting", () => {
  it.each([
    [null, 24],
    ["abc", 24],
    ["0", 0],
    ["24", 24],
    ["168", 168],
    ["720", 720],
    ["48", 24],
    ["024", 24],
    [" 168", 24],
  ])("stored %j reads as %j", (text, hours) => {
    if (text !== null) window.localStorage.setItem("zarn-voice.history-retention-hours", text);
    expect(readRetentionHours()).toBe(hours);
  });

  it("is written as decimal text", () => {
    writeRetentionHours(168);
    expect(window.localStorage.getItem("zarn-voice.history-retention-hours")).toBe("168");
  });
});

describe("the retention purge", () => {
  it.each([
    [24, 24 * HOUR + 1, false],
    [24, 24 * HOUR, true],
    [24, 24 * HOUR - 1, true],
    [168, 168 * HOUR + 1, false],
    [168, 100 * HOUR, true],
    [720, 720 * HOUR + 1, false],
    [720, 720 * HOUR, true],
  ])("under %j hours an entry %j ms old is kept: %j", async (hours, age, kept) => {
    const { native, store } = setUp();
    native.seed("old", before(age));
    native.seed("fresh", before(0));
    const listed = await store.listEntries({ retentionHours: hours, referenceTime: NOW });
    expect(listed.map((entry) => entry.id)).toEqual(kept ? ["fresh", "old"] : ["fresh"]);
    expect(native.audio.has("old")).toBe(kept);
  });

  it("uses the stored retention and the current time by default", async () => {
    const { native, store } = setUp();
    window.localStorage.setItem("zarn-voice.history-retention-hours", "168");
    native.seed("week-old", before(167 * HOUR));
    native.seed("too-old", before(169 * HOUR));
    expect((await store.listEntries()).map((entry) => entry.id)).toEqual(["week-old"]);
  });

  it("with retention 0 deletes every row and its audio and lists nothing", async () => {
    const { native, store, changes } = setUp();
    native.seed("a", before(1));
    native.seed("b", before(0), false);
    expect(await store.listEntries({ retentionHours: 0 })).toEqual([]);
    expect(native.rows).toEqual([]);
    expect(native.audio.size).toBe(0);
    expect(changes).not.toHaveBeenCalled();
  });

  it("removes the rows even when some audio cannot be deleted", async () => {
    const { native, store } = setUp();
    native.seed("a", before(30 * HOUR));
    native.seed("b", before(31 * HOUR));
    native.failing.add("delete_dictation_audio");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await store.listEntries({ retentionHours: 24 })).toEqual([]);
    expect(native.rows).toEqual([]);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith("History audio cleanup failed", "a", "delete_dictation_audio failed");
  });
});

describe("history entries", () => {
  it("lists newest first without asking about any entry's audio", async () => {
    const { native, store } = setUp();
    native.seed("middle", before(2 * HOUR));
    native.seed("newest", before(HOUR), false);
    native.seed("oldest", before(3 * HOUR));
    const listed = await store.listEntries();
    expect(listed.map(({ id }) => id)).toEqual(["newest", "middle", "oldest"]);
    expect(listed[0]).toEqual({
      id: "newest",
      text: "text newest",
      createdAt: before(HOUR),
      feedback: null,
      feedbackUpdatedAt: null,
      hasAudio: null,
    });
    // One statement for the whole list: a month of history is thousands of rows.
    expect(nativeDouble.calls().map((call) => call.name)).not.toContain("get_dictation_audio_path");
    expect(nativeDouble.calls("plugin:sql|select")).toHaveLength(2);
  });

  it("inserts the trimmed text with its time and the recording file, in this order of calls", async () => {
    const { native, store, changes } = setUp();
    const entry = await store.insertEntry("  hello world \n", {
      createdAt: "2026-05-10T11:59:00.000Z",
      audioSourcePath: "/data/recordings/r1.wav",
    });
    expect(entry).toEqual({
      id: "entry-1",
      text: "hello world",
      createdAt: "2026-05-10T11:59:00.000Z",
      feedback: null,
      feedbackUpdatedAt: null,
      hasAudio: true,
    });
    expect(nativeDouble.calls().map(({ name, args }) => [name, args])).toEqual([
      ["plugin:sql|load", { db: "sqlite:zarn-history.db" }],
      ["plugin:sql|execute", { db: "sqlite:zarn-history.db", query: expect.stringMatching(/^CREATE TABLE/), values: [] }],
      ["plugin:sql|select", expect.objectContaining({ values: ["2026-05-09T11:59:00.000Z"] })],
      ["plugin:sql|execute", expect.objectContaining({ values: ["2026-05-09T11:59:00.000Z"] })],
      ["plugin:sql|execute", expect.objectContaining({ values: ["entry-1", "hello world", "2026-05-10T11:59:00.000Z"] })],
      ["persist_dictation_audio", { entryId: "entry-1", sourceFilePath: "/data/recordings/r1.wav" }],
    ]);
    expect(native.rows).toHaveLength(1);
    // The notice carries the entry, so that a shown list adds it without listing again.
    expect(changes.mock.calls).toEqual([[{ kind: "added", entry }]]);
  });

  it("writes uploaded audio bytes as an array of numbers when there is no recording file", async () => {
    const { native, store } = setUp();
    const entry = await store.insertEntry("text", { audioBytes: new Uint8Array([82, 73, 70, 70]) });
    expect(entry?.hasAudio).toBe(true);
    expect(nativeDouble.calls("write_dictation_audio")[0]?.args).toEqual({
      entryId: "entry-1",
      audioBytes: [82, 73, 70, 70],
    });
    expect(native.audio.get("entry-1")).toEqual([82, 73, 70, 70]);
    expect((await store.insertEntry("no audio"))?.hasAudio).toBe(false);
  });

  it.each([
    ["blank text", "   ", 24],
    ["history off", "hello", 0],
  ])("stores nothing for %s but still purges", async (_name, text, hours) => {
    const { native, store, changes } = setUp();
    native.seed("expired", before(25 * HOUR));
    expect(await store.insertEntry(text, { retentionHours: hours })).toBeNull();
    expect(native.rows).toEqual([]);
    expect(changes).not.toHaveBeenCalled();
  });

  it("with the retention never set keeps a new dictation for 24 hours", async () => {
    const { store } = setUp();
    const entry = await store.insertEntry("kept", { createdAt: NOW });
    const later = (ms: number) => new Date(NOW.getTime() + ms);
    expect(await store.listEntries({ referenceTime: later(24 * HOUR) })).toHaveLength(1);
    expect(await store.listEntries({ referenceTime: later(24 * HOUR + 1) })).toEqual([]);
    expect(entry?.createdAt).toBe(NOW.toISOString());
  });

  it("fails when the audio cannot be stored, keeping the row without telling listeners", async () => {
    const { native, store, changes } = setUp();
    native.failing.add("persist_dictation_audio");
    await expect(store.insertEntry("text", { audioSourcePath: "/elsewhere.wav" })).rejects.toBe(
      "persist_dictation_audio failed",
    );
    expect(native.rows.map((row) => row.text)).toEqual(["text"]);
    expect(changes).not.toHaveBeenCalled();
    expect(native.audio.size).toBe(0);
  });

  it("refuses a creation time that is no time before touching anything", async () => {
    const { store } = setUp();
    await expect(store.insertEntry("text", { createdAt: "yesterday-ish" })).rejects.toThrow(
      "Invalid history entry time: yesterday-ish",
    );
    expect(nativeDouble.calls()).toEqual([]);
  });

  it("saves trimmed feedback with its time, and ignores blank feedback", async () => {
    const { native, store, changes } = setUp();
    native.seed("a", before(0));
    await store.saveFeedback("a", "   ");
    expect(changes).not.toHaveBeenCalled();
    await store.saveFeedback("a", "  wrong word  ", new Date("2026-05-10T12:30:00.000Z"));
    expect(native.rows[0]).toMatchObject({ feedback: "wrong word", feedback_updated_at: "2026-05-10T12:30:00.000Z" });
    expect(changes.mock.calls).toEqual([
      [{ kind: "feedback", id: "a", feedback: "wrong word", feedbackUpdatedAt: "2026-05-10T12:30:00.000Z" }],
    ]);
  });

  it("deletes one entry with its audio", async () => {
    const { native, store, changes } = setUp();
    native.seed("a", before(0));
    native.seed("b", before(0));
    await store.deleteEntry("a");
    expect(native.rows.map((row) => row.id)).toEqual(["b"]);
    expect([...native.audio.keys()]).toEqual(["b"]);
    expect(changes.mock.calls).toEqual([[{ kind: "deleted", id: "a" }]]);

    native.failing.add("delete_dictation_audio");
    await expect(store.deleteEntry("b")).rejects.toBe("delete_dictation_audio failed");
    expect(native.rows).toEqual([]);
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it("clears every entry and its audio, and tells listeners until they unsubscribe", async () => {
    const { native, store, changes } = setUp();
    native.seed("a", before(0));
    native.seed("b", before(5 * HOUR), false);
    const other = vi.fn();
    const unsubscribe = store.onHistoryChanged(other);
    await store.clearAllHistory();
    expect(native.rows).toEqual([]);
    expect(native.audio.size).toBe(0);
    expect(changes.mock.calls).toEqual([[{ kind: "cleared" }]]);
    unsubscribe();
    await store.clearAllHistory();
    expect(other).toHaveBeenCalledTimes(1);
    expect(changes).toHaveBeenCalledTimes(2);
  });
});

describe("whose history it is", () => {
  it.each<[string, string | null, boolean, boolean]>([
    ["the same account's history stays", "7", false, true],
    ["another account's history goes, rows and audio", "8", true, false],
    ["a history of no known account stays for the kept session's account", null, true, true],
    ["a history of no known account goes at a new sign-in", null, false, false],
  ])("%s", async (_case, owner, adoptUnowned, kept) => {
    const { native, store, changes } = setUp();
    native.owner.account = owner;
    native.seed("a", before(0));
    native.seed("b", before(HOUR), false);
    await store.claimFor("7", { adoptUnowned });
    expect(native.rows.map((row) => row.id)).toEqual(kept ? ["a", "b"] : []);
    expect(native.audio.size).toBe(kept ? 1 : 0);
    expect(changes.mock.calls).toEqual(kept ? [] : [[{ kind: "cleared" }]]);
    expect(native.owner.account).toBe("7");
  });

  it("keeps the old account while the erase fails, so that the next claim erases again", async () => {
    const { native, store } = setUp();
    native.owner.account = "8";
    native.seed("a", before(0));
    native.failing.add("select");
    await expect(store.claimFor("7", { adoptUnowned: false })).rejects.toBe("select failed");
    native.failing.clear();
    expect(native.owner.account).toBe("8");
    await store.claimFor("7", { adoptUnowned: true });
    expect(native.rows).toEqual([]);
    expect(native.owner.account).toBe("7");
  });

  it("does nothing without a database", async () => {
    const { native, store } = setUp();
    native.failing.add("load");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.claimFor("7", { adoptUnowned: false });
    expect(native.owner.account).toBeNull();
  });
});

describe("without a database", () => {
  it.each(["load", "execute"])("when %s fails, history is off for good and an entry reports that it was not saved", async (step) => {
    const { native, store, changes } = setUp();
    native.failing.add(step);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await store.listEntries()).toEqual([]);
    // The dictation's text is not in the history: its caller must be able to say so.
    await expect(store.insertEntry("hello", { audioSourcePath: "/data/recordings/r.wav" })).rejects.toThrow(
      new HistoryEntryNotSavedError("History storage is unavailable"),
    );
    await store.saveFeedback("x", "feedback");
    await store.deleteEntry("x");
    await store.clearAllHistory();
    native.failing.clear();
    expect(await store.listEntries()).toEqual([]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("History storage is unavailable", `${step} failed`);
    expect(nativeDouble.calls("plugin:sql|load")).toHaveLength(1);
    expect(changes).not.toHaveBeenCalled();
  });

  it("opens once for operations that start together", async () => {
    const { store } = setUp();
    await Promise.all([store.listEntries(), store.insertEntry("a"), store.listEntries()]);
    expect(nativeDouble.calls("plugin:sql|load")).toHaveLength(1);
    expect(nativeDouble.calls("plugin:sql|execute").filter((call) => /^CREATE/.test(String(call.args.query)))).toHaveLength(1);
  });
});
