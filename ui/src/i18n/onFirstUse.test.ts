import { describe, expect, it, vi } from "vitest";

import { onFirstUse } from "./onFirstUse";

describe("onFirstUse", () => {
  it("makes nothing until the first use, then the same value every time", () => {
    const create = vi.fn(() => ({ made: true }));
    const value = onFirstUse(create);
    expect(create).not.toHaveBeenCalled();
    const first = value();
    expect(value()).toBe(first);
    expect(create).toHaveBeenCalledTimes(1);
  });

  it("keeps a made value that is falsy", () => {
    const create = vi.fn(() => 0);
    const value = onFirstUse(create);
    expect([value(), value()]).toEqual([0, 0]);
    expect(create).toHaveBeenCalledTimes(1);
  });
});
