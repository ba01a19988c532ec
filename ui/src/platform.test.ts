import { describe, expect, it, vi } from "vitest";

import { classifyPlatform, currentPlatform, takesWindowsBranch } from "./platform";

describe("desktop platform", () => {
  it.each([
    [{ platform: "Win32" }, "windows"],
    [{ platform: "MacIntel" }, "darwin"],
    [{ platform: "Linux x86_64" }, "linux"],
    [{ platform: "", userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)" }, "windows"],
    [{ platform: "", userAgent: "Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2" }, "linux"],
    [{ platform: "", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)" }, "darwin"],
    [{ platform: "", userAgent: "" }, "darwin"],
  ])("%j is %s", (strings, platform) => {
    expect(classifyPlatform(strings)).toBe(platform);
  });

  it("sends Linux and Windows down the Windows branch, macOS not", () => {
    expect(takesWindowsBranch("linux")).toBe(true);
    expect(takesWindowsBranch("windows")).toBe(true);
    expect(takesWindowsBranch("darwin")).toBe(false);
  });

  it("reads the web view's navigator", () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("MacIntel");
    expect(currentPlatform()).toBe("darwin");
  });
});
