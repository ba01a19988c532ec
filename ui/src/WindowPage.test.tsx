import { screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";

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
    // The main window's application waits at its loading screen while the statuses are read.
    nativeDouble.handle("get_permission_statuses", () => new Promise(() => undefined));
    renderPage(<WindowPage route={routeForHash(hash)} />);
    if (overlayLabel) {
      expect(await screen.findByRole("status", { name: overlayLabel })).toBeTruthy();
    } else {
      expect(await screen.findByText("Checking permissions...")).toBeTruthy();
    }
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
