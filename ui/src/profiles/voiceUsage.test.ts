import { describe, expect, it, onTestFinished, vi } from "vitest";

import { createFakeAccountClient } from "./testing/fakeAccountClient";
import { createFakeActiveContext } from "./testing/fakeActiveContext";
import {
  createVoiceUsageHolder,
  maxDictationSeconds,
  VOICE_USAGE_PATH,
  type VoiceUsageRecord,
} from "./voiceUsage";

describe("the recording's time limit", () => {
  it.each<[VoiceUsageRecord | null, number]>([
    [{ maxSentenceDurationSecs: 45 }, 45],
    [{ maxSentenceDurationSecs: 0 }, 180],
    [{ maxSentenceDurationSecs: -5 }, 180],
    [{}, 180],
    [null, 180],
  ])("%j stops after %j seconds", (record, seconds) => {
    expect(maxDictationSeconds(record)).toBe(seconds);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}

function setUp() {
  const fake = createFakeAccountClient();
  const activeContext = createFakeActiveContext();
  let clock = 1_000_000;
  const holder = createVoiceUsageHolder({ client: fake.client, activeContext, now: () => clock });
  // Its window listeners must not hear the next test's events.
  onTestFinished(() => holder.setEnabled(false));
  const fetches = () => fake.calls.filter((call) => call.path === VOICE_USAGE_PATH).length;
  return { fake, activeContext, holder, fetches, advance: (ms: number) => (clock += ms) };
}

describe("the voice-usage holder", () => {
  it("fetches when enabled and keeps only the answer of the newest fetch", async () => {
    const { fake, holder } = setUp();
    const first = deferred<VoiceUsageRecord>();
    fake.respond("GET", VOICE_USAGE_PATH, () => first.promise);
    holder.setEnabled(true);
    expect(holder.getSnapshot().loading).toBe(true);
    fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "realtime" });
    await holder.refresh();
    first.resolve({ sttMode: "batch" });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(holder.getSnapshot()).toEqual({ record: { sttMode: "realtime" }, loading: false });
  });

  it("keeps the previous record when a fetch fails", async () => {
    const { fake, holder } = setUp();
    fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "realtime" });
    holder.setEnabled(true);
    await vi.waitFor(() => expect(holder.getSnapshot().record).not.toBeNull());
    fake.respond("GET", VOICE_USAGE_PATH, () => Promise.reject(new Error("offline")));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await holder.refresh();
    expect(holder.getSnapshot()).toEqual({ record: { sttMode: "realtime" }, loading: false });
    expect(warn).toHaveBeenCalledWith("account: failed to load voice usage", expect.any(Error));
  });

  it.each([
    ["no object", "realtime"],
    ["a relay address that is no text", { sttMode: "realtime", voiceRelayUrl: 5 }],
    ["a time limit that is no number", { maxSentenceDurationSecs: "90" }],
    ["Taiwanese switched on by text", { taigiVoiceEnabled: "yes" }],
  ])("keeps the previous record when the answer is %s", async (_, answer) => {
    const { fake, holder } = setUp();
    fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "realtime", voiceRelayUrl: null, extra: 1 });
    holder.setEnabled(true);
    await vi.waitFor(() => expect(holder.getSnapshot().record).toEqual({ sttMode: "realtime", voiceRelayUrl: null, extra: 1 }));
    fake.respond("GET", VOICE_USAGE_PATH, answer);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await holder.refresh();
    expect(holder.getSnapshot()).toEqual({ record: { sttMode: "realtime", voiceRelayUrl: null, extra: 1 }, loading: false });
    expect(warn).toHaveBeenCalledWith("account: failed to load voice usage", expect.objectContaining({ name: "UnexpectedAnswerError" }));
  });

  it("aborts the request it no longer waits for: one that is superseded, and the last one when disabled", async () => {
    const signals: AbortSignal[] = [];
    const request = vi.fn((_path: string, init?: RequestInit) => {
      signals.push(init!.signal!);
      return new Promise<never>((_, reject) => init!.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const holder = createVoiceUsageHolder({ client: { request, upload: vi.fn() }, activeContext: createFakeActiveContext() });
    holder.setEnabled(true);
    // A dictation delivered after another: each refreshes.
    void holder.refresh();
    void holder.refresh();
    expect(signals.map((signal) => signal.aborted)).toEqual([true, true, false]);
    holder.setEnabled(false);
    expect(signals[2]!.aborted).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    // Nobody waits for the aborted answers: they are not failures to report.
    expect(warn).not.toHaveBeenCalled();
  });

  it("refetches on focus or visibility only when the record is old enough", async () => {
    const { fake, holder, fetches, advance } = setUp();
    fake.respond("GET", VOICE_USAGE_PATH, () => Promise.reject(new Error("offline")));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    holder.setEnabled(true);
    await holder.refresh();
    // No record yet: a focus refetches, since there was never a success.
    window.dispatchEvent(new Event("focus"));
    expect(fetches()).toBe(3);

    fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "batch" });
    await holder.refresh();
    advance(599_999);
    window.dispatchEvent(new Event("focus"));
    document.dispatchEvent(new Event("visibilitychange"));
    expect(fetches()).toBe(4);
    advance(1);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(fetches()).toBe(5);
  });

  it("refetches soon while no record is held", async () => {
    const { fake, holder, fetches, advance, activeContext } = setUp();
    fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "batch" });
    holder.setEnabled(true);
    await holder.refresh();
    // A context switch forgets the record; the next success is the new reference.
    fake.respond("GET", VOICE_USAGE_PATH, () => Promise.reject(new Error("offline")));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    activeContext.set("team-1");
    await Promise.resolve();
    const before = fetches();
    advance(60_000);
    window.dispatchEvent(new Event("focus"));
    expect(fetches()).toBe(before + 1);
  });

  it("forgets the record on a context switch but keeps it while adopting the default", async () => {
    const { fake, holder, activeContext } = setUp();
    fake.respond("GET", VOICE_USAGE_PATH, { sttMode: "realtime" });
    holder.setEnabled(true);
    await holder.refresh();

    const adopted = deferred<VoiceUsageRecord>();
    fake.respond("GET", VOICE_USAGE_PATH, () => adopted.promise);
    activeContext.set("team-1", "adopt");
    expect(holder.getSnapshot().record).toEqual({ sttMode: "realtime" });
    adopted.resolve({ sttMode: "batch" });
    await vi.waitFor(() => expect(holder.getSnapshot().record).toEqual({ sttMode: "batch" }));

    fake.respond("GET", VOICE_USAGE_PATH, () => new Promise(() => {}));
    activeContext.set("team-2", "set");
    expect(holder.getSnapshot()).toEqual({ record: null, loading: true });
  });

  it("when disabled forgets the record, drops a late answer and stops listening", async () => {
    const { fake, holder, fetches, activeContext } = setUp();
    const late = deferred<VoiceUsageRecord>();
    fake.respond("GET", VOICE_USAGE_PATH, () => late.promise);
    holder.setEnabled(true);
    holder.setEnabled(false);
    late.resolve({ sttMode: "realtime" });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(holder.getSnapshot()).toEqual({ record: null, loading: false });

    window.dispatchEvent(new Event("focus"));
    activeContext.set("team-1");
    await holder.refresh();
    expect(fetches()).toBe(1);
  });
});
