import { screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { routeForHash } from "./routes";
import { nativeDouble } from "./test/nativeDouble";
import { renderPage, SCREEN_TEST } from "./test/renderPage";
import { WindowPage } from "./WindowPage";

describe("window page", () => {
  // Each view is fetched on first use; the main window's is large, and a busy machine takes a
  // while to load it.
  const viewLoaded = { timeout: 15_000 };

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
    renderPage(<WindowPage route={routeForHash(hash)} />);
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
    renderPage(<WindowPage route="main" />);
    expect(await screen.findByRole("button", { name: "Update now" }, viewLoaded)).toBeTruthy();
    expect(screen.getByText("Too old")).toBeTruthy();
    expect(String(fetch.mock.calls[0]?.[0])).toMatch(/\/api\/v1\/desktop\/version-policy$/);
  });

  it("makes a small window's document transparent and restores it when the page goes", SCREEN_TEST, async () => {
    document.body.setAttribute("style", "background: red");
    const page = renderPage(<WindowPage route="escape-cancel-notification" />);
    await waitFor(() => expect(document.body.style.background).toBe("transparent"), viewLoaded);
    expect(document.documentElement.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    page.unmount();
    expect(document.body.getAttribute("style")).toBe("background: red");
    document.body.removeAttribute("style");
  });
});
