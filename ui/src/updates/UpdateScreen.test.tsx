import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { renderPage } from "../test/renderPage";
import { UpdateScreenView } from "./UpdateScreen";
import type { VersionGateView } from "./useVersionGate";
import { normalizePolicy } from "./versionPolicy";

function gate(change: Partial<VersionGateView> = {}): VersionGateView {
  return {
    state: "blocked",
    canContinue: false,
    currentVersion: "1.3.3",
    policy: normalizePolicy(
      {
        decision: "block",
        title: "This version is retired",
        message: "Please update to keep dictating.",
        minimumSupportedVersion: "1.4.0",
        latestVersion: "v1.4.2",
        releaseNotes: "- Faster start\r\n* Fewer dropped words\n\n",
      },
      new Date(),
    ),
    error: null,
    progress: null,
    updateInfo: null,
    updaterError: null,
    persistedAttempt: null,
    startUpdate: vi.fn(async () => undefined),
    restartApp: vi.fn(async () => undefined),
    ...change,
  };
}

describe("the update screen", () => {
  it("shows why, the versions, the notes and offers Update now", () => {
    const blocked = gate();
    renderPage(<UpdateScreenView gate={blocked} />);
    expect(screen.getByRole("alertdialog", { name: "This version is retired" })).toBeTruthy();
    expect(screen.getByText("Please update to keep dictating.")).toBeTruthy();
    expect(screen.getByText("v1.3.3")).toBeTruthy();
    expect(screen.getByText("v1.4.0")).toBeTruthy();
    expect(screen.getAllByText("v1.4.2")).toHaveLength(1);
    expect(screen.getByText("Release notes · v1.4.2")).toBeTruthy();
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(["Faster start", "Fewer dropped words"]);
    expect(screen.queryByRole("progressbar")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    expect(blocked.startUpdate).toHaveBeenCalledTimes(1);
  });

  it("without a policy title and message uses the default texts and no optional rows", () => {
    renderPage(<UpdateScreenView gate={gate({ policy: null })} />);
    expect(screen.getByRole("alertdialog", { name: "Update required" })).toBeTruthy();
    expect(screen.getByText("A newer desktop version is required to keep using ZARN Voice.")).toBeTruthy();
    expect(screen.queryByText("Minimum required version")).toBeNull();
    expect(screen.queryByText("Latest version")).toBeNull();
  });

  it("while updating shows the bar, the downloading line and a disabled button", () => {
    renderPage(<UpdateScreenView gate={gate({ state: "updating", progress: { downloaded: 50, total: 200 } })} />);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("25");
    expect(screen.getByRole("status").textContent).toBe("Downloading update...");
    expect((screen.getByRole("button", { name: "Update now" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("a download without a total keeps the bar empty", () => {
    renderPage(<UpdateScreenView gate={gate({ state: "updating", progress: { downloaded: 5000, total: null } })} />);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("0");
  });

  it("ready to restart names the installed version and restarts", () => {
    const ready = gate({
      state: "ready_to_restart",
      persistedAttempt: { version: "1.4.2", phase: "installed", message: null, updatedAt: "2026-12-16T10:00:00.000Z" },
    });
    renderPage(<UpdateScreenView gate={ready} />);
    expect(screen.getByRole("alertdialog", { name: "Restart to finish updating" })).toBeTruthy();
    expect(screen.getByText("Update v1.4.2 finished installing. Restart ZARN Voice to apply it.")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Restart now" }));
    expect(ready.restartApp).toHaveBeenCalledTimes(1);
  });

  it("a failure remembered from the last run is the status line; a status equal to the lead is not repeated", () => {
    renderPage(
      <UpdateScreenView
        gate={gate({
          error: "newer error",
          persistedAttempt: { version: "1.4.2", phase: "error", message: "Signature mismatch", updatedAt: "x" },
        })}
      />,
    );
    expect(screen.getByRole("status").textContent).toBe("Last update attempt failed: Signature mismatch");
  });

  it("does not repeat an error equal to the lead text", () => {
    renderPage(<UpdateScreenView gate={gate({ error: "Please update to keep dictating." })} />);
    expect(screen.getByRole("status").textContent).toBe("");
  });
});
