import { screen, waitFor } from "@testing-library/react";
import { afterAll, describe, expect, it, vi } from "vitest";

import { routeForHash } from "./routes";
import { nativeDouble } from "./test/nativeDouble";
import { renderPage, SCREEN_TEST } from "./test/renderPage";
import { loadWindowView } from "./windowViews";

describe("window views", () => {
  // The main window's application starts its checks once shown, and a busy machine takes a while.
  const viewLoaded = { timeout: 15_000 };

  // The main window fetches its later screens' code at once; it must come before the test
  // environment goes.
  afterAll(() => Promise.all([import("./mainWindow/frame/MainShell"), import("./onboarding/OnboardingScreen")]), 15_000);

  it.each([
    ["#recording-overlay", "Recording overlay"],
    ["#Recording-Overlay", null],
    ["#unknown", null],
    ["", null],
  ])("hash %j renders the right page", SCREEN_TEST, async (hash, overlayLabel) => {
    // The main window's application waits at its loading screen while the statuses are read,
    // and its version check never answers.
    vi.stubGlobal("fetch", () => new Promise(() => undefined));
    nativeDouble.handle("get_permission_statuses", () => new Promise(() => undefined));
    const View = await loadWindowView(routeForHash(hash));
    renderPage(<View />);
    if (overlayLabel) {
      expect(await screen.findByRole("status", { name: overlayLabel }, viewLoaded)).toBeTruthy();
    } else {
      expect(await screen.findByText("Checking permissions...", {}, viewLoaded)).toBeTruthy();
    }
  });

  it("shows the update screen in the main window when the service blocks this version", SCREEN_TEST, async () => {
    const fetch = vi.fn(async (_address: string) => new Response(JSON.stringify({ decision: "block", title: "Too old", message: "Update to go on" })));
    vi.stubGlobal("fetch", fetch);
    nativeDouble.handle("get_permission_statuses", () => new Promise(() => undefined));
    const View = await loadWindowView("main");
    renderPage(<View />);
    expect(await screen.findByRole("button", { name: "Update now" }, viewLoaded)).toBeTruthy();
    expect(screen.getByText("Too old")).toBeTruthy();
    expect(String(fetch.mock.calls[0]?.[0])).toMatch(/\/api\/v1\/desktop\/version-policy$/);
  });

  it("makes a small window's document transparent and restores it when the page goes", SCREEN_TEST, async () => {
    document.body.setAttribute("style", "background: red");
    const View = await loadWindowView("escape-cancel-notification");
    const page = renderPage(<View />);
    await waitFor(() => expect(document.body.style.background).toBe("transparent"), viewLoaded);
    expect(document.documentElement.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    page.unmount();
    expect(document.body.getAttribute("style")).toBe("background: red");
    document.body.removeAttribute("style");
  });
});
