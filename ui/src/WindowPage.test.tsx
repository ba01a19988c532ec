import { screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { routeForHash } from "./routes";
import { nativeDouble } from "./test/nativeDouble";
import { renderPage } from "./test/renderPage";
import { WindowPage } from "./WindowPage";

describe("window page", () => {
  it.each([
    ["#recording-overlay", "Recording overlay"],
    ["#Recording-Overlay", null],
    ["#unknown", null],
    ["", null],
  ])("hash %j renders the right page", async (hash, overlayLabel) => {
    // The main window's application waits at its loading screen while the statuses are read,
    // and its version check never answers.
    vi.stubGlobal("fetch", () => new Promise(() => undefined));
    nativeDouble.handle("get_permission_statuses", () => new Promise(() => undefined));
    renderPage(<WindowPage route={routeForHash(hash)} />);
    if (overlayLabel) {
      expect(await screen.findByRole("status", { name: overlayLabel })).toBeTruthy();
    } else {
      expect(await screen.findByText("Checking permissions...")).toBeTruthy();
    }
  });

  it("shows the update screen in the main window when the service blocks this version", async () => {
    const fetch = vi.fn(async (_address: string) => new Response(JSON.stringify({ decision: "block", title: "Too old", message: "Update to go on" })));
    vi.stubGlobal("fetch", fetch);
    nativeDouble.handle("get_permission_statuses", () => new Promise(() => undefined));
    renderPage(<WindowPage route="main" />);
    expect(await screen.findByRole("button", { name: "Update now" })).toBeTruthy();
    expect(screen.getByText("Too old")).toBeTruthy();
    expect(String(fetch.mock.calls[0]?.[0])).toMatch(/\/api\/v1\/desktop\/version-policy$/);
  });

  it("makes a small window's document transparent and restores it when the page goes", async () => {
    document.body.setAttribute("style", "background: red");
    const page = renderPage(<WindowPage route="escape-cancel-notification" />);
    await waitFor(() => expect(document.body.style.background).toBe("transparent"));
    expect(document.documentElement.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    page.unmount();
    expect(document.body.getAttribute("style")).toBe("background: red");
    document.body.removeAttribute("style");
  });
});
