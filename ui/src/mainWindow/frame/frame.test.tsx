import { act, fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";

import { renderPage, SCREEN_TEST } from "../../test/renderPage";
import { AppFrame } from "./AppFrame";
import { isTeamItemShown, type PageId } from "./pageTable";

describe("team item", () => {
  it.each([
    [{ mode: "team", role: "owner" }, true],
    [{ mode: "team", role: "member" }, false],
    [{ mode: "personal", role: "owner" }, false],
    [null, false],
  ])("%j shows it: %s", (context, shown) => {
    expect(isTeamItemShown(context)).toBe(shown);
  });
});

let setTeamShown: (shown: boolean) => void = () => undefined;

function Frame() {
  const [teamShown, setShown] = useState(true);
  const [page, select] = useState<PageId>("overview");
  setTeamShown = setShown;
  return (
    <AppFrame
      pages={{ overview: () => <p>overview page</p> }}
      teamItemShown={teamShown}
      alerts={[null, "", "Settings could not be saved", "later"]}
      selected={page}
      onSelect={select}
    />
  );
}

describe("signed-in frame", () => {
  it("navigates, shows the placeholder for pages not built, and leaves the team page when its item goes", SCREEN_TEST, () => {
    renderPage(<Frame />);
    const nav = screen.getByRole("navigation", { name: "Primary navigation" });
    expect([...nav.querySelectorAll("button")].map((item) => item.firstChild?.textContent)).toEqual([
      "Overview",
      "Settings",
      "History",
      "Dictionary",
      "Profiles",
      "Referral rewards",
      "Team",
    ]);
    expect(screen.getByText("overview page")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("!Settings could not be saved");

    fireEvent.click(screen.getByRole("button", { name: /^Team/ }));
    expect(screen.getByRole("heading", { name: "Team" })).toBeTruthy();
    expect(screen.getByText("This page is not available in this version yet.")).toBeTruthy();

    // The context changes under the open team page.
    act(() => setTeamShown(false));
    expect(screen.queryByRole("button", { name: /^Team/ })).toBeNull();
    expect(screen.getByRole("heading", { name: "Settings" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Settings/ }).getAttribute("aria-current")).toBe("page");
  });
});

describe("a page that fails", () => {
  it("shows its error in its place while the sidebar and the other pages go on, and retries", SCREEN_TEST, () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let broken = true;
    function Overview() {
      if (broken) throw new TypeError("Cannot read properties of undefined (reading 'current')");
      return <p>overview page</p>;
    }
    function Frame() {
      const [page, select] = useState<PageId>("overview");
      return (
        <AppFrame
          pages={{ overview: Overview, history: () => <p>history page</p> }}
          teamItemShown={false}
          alerts={["Dictation failed"]}
          selected={page}
          onSelect={select}
        />
      );
    }
    renderPage(<Frame />);
    const failed = "This page ran into a problem and cannot be shown. The rest of ZARN Voice, dictation included, keeps working.";
    expect(screen.getByRole("heading", { name: "Overview" })).toBeTruthy();
    expect(screen.getByText(failed)).toBeTruthy();
    // The frame around it still shows its navigation and the main alert.
    expect(screen.getByText("Dictation failed")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: /^History/ }));
    expect(screen.getByText("history page")).toBeTruthy();
    expect(screen.queryByText(failed)).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: /^Overview/ }));
    expect(screen.getByText(failed)).toBeTruthy();
    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(screen.getByText("overview page")).toBeTruthy();
  });
});
