import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { createFakeAccountClient } from "../../../profiles/testing/fakeAccountClient";
import { nativeDouble } from "../../../test/nativeDouble";
import { renderPage, settle } from "../../../test/renderPage";
import { countUpValue } from "../common/countUp";
import { ReferralPage } from "./ReferralPage";

const summary = { enabled: true, code: "A B/7", shareUrl: "https://service.test/r/AB7", referredCount: 1500, qualifiedCount: 3, totalEarnedTwd: 1500 };
const origin = "https://web.test";

async function setUp(answer: unknown, { withOrigin = true } = {}) {
  const fake = createFakeAccountClient();
  fake.respond("GET", "/api/v1/referral", answer);
  const noOrigin = () => {
    throw new Error("no web origin");
  };
  renderPage(
    <ReferralPage
      client={fake.client}
      moreInfoUrl={withOrigin ? () => `${origin}/referral` : noOrigin}
      referralLink={withOrigin ? (code) => `${origin}/?ref=${encodeURIComponent(code)}` : noOrigin}
    />,
  );
  await settle();
  return fake;
}

describe("the referral page", () => {
  it("shows the link and the figures, the amount without grouping", async () => {
    await setUp(summary);
    expect((screen.getByLabelText("Copy link", { selector: "input" }) as HTMLInputElement).value).toBe("https://web.test/?ref=A%20B%2F7");
    expect(screen.getByText("Referred").previousElementSibling?.textContent).toBe("1,500");
    expect(screen.getByText("Subscribed").previousElementSibling?.textContent).toBe("3");
    expect(screen.getByText("Earned").previousElementSibling?.textContent).toBe("NT$ 1500");
  });

  it("falls back to the service's link without a web site origin", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await setUp(summary, { withOrigin: false });
    expect((screen.getByRole("textbox", { name: "Copy link" }) as HTMLInputElement).value).toBe("https://service.test/r/AB7");
    expect(screen.queryByText("How it works & FAQ →")).toBeNull();
  });

  it.each([
    ["disabled", { ...summary, enabled: false }],
    ["enabled without a code", { ...summary, code: "" }],
    ["a failed load", () => Promise.reject(new Error("offline"))],
  ])("shows the not-available text when %s", async (_name, answer) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await setUp(answer);
    expect(screen.getByText("Referral rewards aren't available yet.")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    if (typeof answer === "function") expect(warn).toHaveBeenCalledWith("Referral probe failed", expect.any(Error));
  });

  it("copies the link and says so for 1.2 seconds, restarting on a new click", async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    await setUp(summary);
    vi.useFakeTimers();
    try {
      fireEvent.click(screen.getByRole("button", { name: "Copy link" }));
      expect(writeText).toHaveBeenCalledWith("https://web.test/?ref=A%20B%2F7");
      act(() => vi.advanceTimersByTime(1_000));
      fireEvent.click(screen.getByRole("button", { name: "Copied" }));
      act(() => vi.advanceTimersByTime(1_000));
      expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
      act(() => vi.advanceTimersByTime(200));
      expect(screen.getByRole("button", { name: "Copy link" })).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("opens the FAQ in the browser instead of navigating", async () => {
    nativeDouble.handle("open_external_url", () => null);
    await setUp(summary);
    const link = screen.getByRole("link", { name: "How it works & FAQ →" });
    expect(fireEvent.click(link)).toBe(false);
    await settle();
    expect(nativeDouble.calls("open_external_url").map((call) => call.args)).toEqual([{ url: "https://web.test/referral" }]);
  });

  it("counts a figure up along the curve without passing its value", () => {
    const steps = Array.from({ length: 101 }, (_, index) => countUpValue(1500, index / 100));
    expect(steps[0]).toBe(0);
    expect(steps[50]).toBe(Math.round(1500 * (1 - 0.5 ** 3)));
    expect(steps.at(-1)).toBe(1500);
    expect(steps.every((value, index) => value <= 1500 && (index === 0 || value >= steps[index - 1]!))).toBe(true);
  });
});
