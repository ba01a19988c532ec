import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { DICTATION_FEEDBACK_PATH } from "../../../account/forms";
import { createHistoryStore } from "../../../history/historyStore";
import { installNativeHistory } from "../../../history/testing/nativeHistoryDouble";
import { ZarnConfirmProvider } from "../../../kit";
import { sql } from "../../../native/services";
import { createFakeAccountClient } from "../../../profiles/testing/fakeAccountClient";
import { nativeDouble } from "../../../test/nativeDouble";
import { renderPage, settle } from "../../../test/renderPage";
import { HistoryPage } from "./HistoryPage";

const NOW = new Date("2026-05-10T12:00:00.000Z");
const minutesAgo = (minutes: number) => new Date(NOW.getTime() - minutes * 60_000).toISOString();

// jsdom lays nothing out: the list's scrolling area gets the height of a window and each of its
// headings and rows a height of its own, so that the list draws what fits in the window.
const VIEWPORT_HEIGHT = 600;
const ITEM_HEIGHT = 60;
function layOut() {
  vi.spyOn(Element.prototype, "clientHeight", "get").mockReturnValue(VIEWPORT_HEIGHT);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("hp-item") ? ITEM_HEIGHT : 0;
  });
}

async function setUp({ retention = 24 }: { retention?: 0 | 24 | 168 | 720 } = {}) {
  layOut();
  const native = installNativeHistory();
  native.seed("older", minutesAgo(90));
  native.seed("newer", minutesAgo(5), false);
  native.rows[0]!.text = "Quarterly budget review";
  native.rows[1]!.text = "Call the budget office";
  const store = createHistoryStore(sql, { now: () => NOW });
  const account = createFakeAccountClient();
  account.respond("POST", DICTATION_FEEDBACK_PATH, null);
  const written: number[] = [];
  renderPage(
    <ZarnConfirmProvider>
      <HistoryPage
        history={store}
        feedback={{ client: account.client, appVersion: async () => "1.3.3", uiLocale: () => "en", userAgent: () => "test-agent" }}
        readRetention={() => retention}
        writeRetention={(hours) => written.push(hours)}
      />
    </ZarnConfirmProvider>,
  );
  await settle();
  return { native, store, account, written };
}

const rowTexts = () => screen.queryAllByTitle("Click to expand full text").map((node) => node.textContent);
const rowOf = (text: string) => screen.getByText(text).closest("article") as HTMLElement;

describe("the history page", () => {
  it("lists entries newest first and narrows them with an exact search", async () => {
    await setUp();
    expect(rowTexts()).toEqual(["Call the budget office", "Quarterly budget review"]);
    const search = screen.getByRole("searchbox", { name: "Search history" });
    fireEvent.change(search, { target: { value: " Quarterly " } });
    expect(rowTexts()).toEqual(["Quarterly budget review"]);
    fireEvent.change(search, { target: { value: "quarterly" } });
    expect(screen.getByText("No matching records.")).toBeTruthy();
  });

  it("follows a dictation added while it is open", async () => {
    const { store } = await setUp();
    await act(() => store.insertEntry("Fresh words", { createdAt: NOW }));
    await settle();
    expect(rowTexts()[0]).toBe("Fresh words");
    expect(screen.queryByText("Loading history...")).toBeNull();
  });

  it("draws only the rows in sight of a long history, and the newest match of a search", async () => {
    const native = installNativeHistory();
    for (let index = 0; index < 5_000; index += 1) {
      native.seed(`e${index}`, minutesAgo(index), false);
      native.rows[index]!.text = index % 100 === 42 ? `entry ${index} in Zanzibar` : `entry ${index}`;
    }
    layOut();
    const store = createHistoryStore(sql, { now: () => NOW });
    renderPage(
      <ZarnConfirmProvider>
        <HistoryPage history={store} feedback={{ client: createFakeAccountClient().client, appVersion: async () => "1.3.3" }} readRetention={() => 720} />
      </ZarnConfirmProvider>,
    );
    await settle();
    const drawn = rowTexts();
    expect(drawn[0]).toBe("entry 0");
    // What fits in the window (ten items, one of them a heading) and the few rows beyond its edge.
    expect(drawn).toEqual(Array.from({ length: drawn.length }, (_, index) => `entry ${index}`));
    expect(drawn.length).toBeGreaterThanOrEqual(VIEWPORT_HEIGHT / ITEM_HEIGHT - 1);
    expect(drawn.length).toBeLessThan(30);
    fireEvent.change(screen.getByRole("searchbox", { name: "Search history" }), { target: { value: "Zanzibar" } });
    expect(rowTexts()[0]).toBe("entry 42 in Zanzibar");
    expect(rowTexts().every((text) => text?.includes("Zanzibar"))).toBe(true);
  });

  it("applies a change notice to the rows shown without listing again or drawing the others anew", async () => {
    const { store } = await setUp();
    const kept = screen.getByText("Quarterly budget review");
    const listings = nativeDouble.calls("plugin:sql|select").filter((call) => String(call.args.query).startsWith("SELECT id, text")).length;
    await act(() => store.insertEntry("Fresh words", { createdAt: NOW }));
    await act(() => store.saveFeedback("older", "noted"));
    await settle();
    expect(rowTexts()).toEqual(["Fresh words", "Call the budget office", "Quarterly budget review"]);
    expect(screen.getByText("Quarterly budget review")).toBe(kept);
    expect(nativeDouble.calls("plugin:sql|select").filter((call) => String(call.args.query).startsWith("SELECT id, text"))).toHaveLength(listings);
  });

  it("keeps a row expanded while it is out of sight", async () => {
    await setUp();
    const text = screen.getByText("Call the budget office");
    expect(text.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(text);
    expect(screen.getByText("Call the budget office").getAttribute("aria-expanded")).toBe("true");
    // A search that hides the row and one that shows it again: the row is drawn anew.
    const search = screen.getByRole("searchbox", { name: "Search history" });
    fireEvent.change(search, { target: { value: "Quarterly" } });
    expect(screen.queryByText("Call the budget office")).toBeNull();
    fireEvent.change(search, { target: { value: "" } });
    expect(screen.getByText("Call the budget office").getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(screen.getByText("Call the budget office"), { key: "Enter" });
    expect(screen.getByText("Call the budget office").getAttribute("aria-expanded")).toBe("false");
  });

  it("copies an entry's text and marks the button for 1.4 seconds", async () => {
    await setUp();
    vi.useFakeTimers();
    try {
      nativeDouble.handle("copy_to_clipboard", () => null);
      const row = rowOf("Call the budget office");
      fireEvent.click(within(row).getByRole("button", { name: "Copy" }));
      await act(async () => {});
      expect(nativeDouble.calls("copy_to_clipboard").map((call) => call.args)).toEqual([{ text: "Call the budget office" }]);
      const copyButton = within(row).getByRole("button", { name: "Copy" });
      const checkMark = copyButton.innerHTML;
      act(() => vi.advanceTimersByTime(1_000));
      fireEvent.click(copyButton);
      act(() => vi.advanceTimersByTime(1_000));
      expect(copyButton.innerHTML).toBe(checkMark);
      act(() => vi.advanceTimersByTime(400));
      expect(copyButton.innerHTML).not.toBe(checkMark);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows a failed copy above the list", async () => {
    await setUp();
    nativeDouble.handle("copy_to_clipboard", () => {
      throw new Error("");
    });
    fireEvent.click(within(rowOf("Call the budget office")).getByRole("button", { name: "Copy" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Failed to copy transcript");
  });

  it("deletes an entry and its audio after the confirmation, and nothing when declined", async () => {
    const { native } = await setUp();
    fireEvent.click(within(rowOf("Quarterly budget review")).getByRole("button", { name: "Delete" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await settle();
    expect(native.rows).toHaveLength(2);

    fireEvent.click(within(rowOf("Quarterly budget review")).getByRole("button", { name: "Delete" }));
    await settle();
    expect(screen.getByText("This dictation record only exists on your device and can't be recovered after deletion.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete record" }));
    await settle();
    expect(rowTexts()).toEqual(["Call the budget office"]);
    expect(native.rows.map((row) => row.id)).toEqual(["newer"]);
    expect(native.audio.has("older")).toBe(false);
  });

  it("turning retention off empties the list and deletes every kept audio", async () => {
    const { native, written } = await setUp();
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "0" } });
    await settle();
    expect(written).toEqual([0]);
    expect(screen.getByText("No transcript history yet.")).toBeTruthy();
    expect([native.rows.length, native.audio.size]).toEqual([0, 0]);
  });

  it("sends feedback with the kept audio as a form, and as JSON when the entry has none", async () => {
    const { account, native } = await setUp();
    for (const text of ["Quarterly budget review", "Call the budget office"]) {
      fireEvent.click(within(rowOf(text)).getByRole("button", { name: "Feedback" }));
      const dialog = screen.getByRole("dialog", { name: "Feedback" });
      expect(within(dialog).getByText(`「${text}」`)).toBeTruthy();
      const save = within(dialog).getByRole("button", { name: "Save feedback" }) as HTMLButtonElement;
      fireEvent.change(within(dialog).getByLabelText("Feedback message"), { target: { value: "   " } });
      expect(save.disabled).toBe(true);
      fireEvent.change(within(dialog).getByLabelText("Feedback message"), { target: { value: ` wrong word in ${text} ` } });
      fireEvent.click(save);
      await settle();
      expect(screen.queryByRole("dialog")).toBeNull();
    }
    const [withAudio, withoutAudio] = account.calls;
    expect([...(withAudio?.form?.keys() ?? [])]).toEqual([
      "audio",
      "message",
      "transcriptText",
      "entryCreatedAt",
      "appVersion",
      "osVersion",
      "uiLocale",
    ]);
    expect(withAudio?.form?.get("message")).toBe("wrong word in Quarterly budget review");
    expect(withoutAudio?.body).toMatchObject({ message: "wrong word in Call the budget office", transcriptText: "Call the budget office" });
    expect(native.rows.map((row) => row.feedback)).toEqual([
      "wrong word in Quarterly budget review",
      "wrong word in Call the budget office",
    ]);
  });

  it("keeps feedback that could not be sent and sends it on the next save", async () => {
    const { account, native } = await setUp();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    account.respond("POST", DICTATION_FEEDBACK_PATH, () => {
      throw new TypeError("Failed to fetch");
    });
    fireEvent.click(within(rowOf("Call the budget office")).getByRole("button", { name: "Feedback" }));
    const dialog = screen.getByRole("dialog", { name: "Feedback" });
    fireEvent.change(within(dialog).getByLabelText("Feedback message"), { target: { value: "typo" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save feedback" }));
    await settle();
    expect(within(dialog).getByRole("alert").textContent).toBe("Failed to send feedback");
    expect(native.rows.find((row) => row.id === "newer")?.feedback).toBe("typo");
    expect(warn).toHaveBeenCalled();

    account.respond("POST", DICTATION_FEEDBACK_PATH, null);
    fireEvent.click(within(dialog).getByRole("button", { name: "Save feedback" }));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(account.calls).toHaveLength(2);

    // Reopening starts from the saved text.
    fireEvent.click(within(rowOf("Call the budget office")).getByRole("button", { name: "Feedback" }));
    expect((screen.getByLabelText("Feedback message") as HTMLTextAreaElement).value).toBe("typo");
  });

  it("shows a failed local save above the list and sends nothing", async () => {
    const { account, native } = await setUp();
    native.failing.add("execute");
    fireEvent.click(within(rowOf("Call the budget office")).getByRole("button", { name: "Feedback" }));
    fireEvent.change(screen.getByLabelText("Feedback message"), { target: { value: "typo" } });
    fireEvent.click(screen.getByRole("button", { name: "Save feedback" }));
    await settle();
    expect(account.calls).toEqual([]);
    expect(screen.getByRole("dialog", { name: "Feedback" })).toBeTruthy();
    expect(screen.getAllByRole("alert").map((node) => node.textContent)).toEqual(["execute failed"]);
  });
});
