import { describe, expect, it, vi } from "vitest";

import { reloadingProfilesAfterChanges } from "./signedInPages";

describe("the profiles page's client", () => {
  it("reloads the dictation's profiles after each change, never after a read or a failure", async () => {
    const request = vi.fn(async (path: string, init?: RequestInit) => {
      if (init?.method === "DELETE") throw new Error("refused");
      return { path };
    });
    const accountData = { reloadProfiles: vi.fn(async () => undefined) };
    const client = reloadingProfilesAfterChanges({ request, upload: vi.fn() } as never, accountData);

    expect(await client.request("/api/v1/power-profiles")).toEqual({ path: "/api/v1/power-profiles" });
    expect(accountData.reloadProfiles).not.toHaveBeenCalled();
    await client.request("/api/v1/power-profiles/7", { method: "PUT", body: "{}" });
    await client.request("/api/v1/power-profiles", { method: "post", body: "{}" });
    expect(accountData.reloadProfiles).toHaveBeenCalledTimes(2);
    await expect(client.request("/api/v1/power-profiles/7", { method: "DELETE" })).rejects.toThrow("refused");
    expect(accountData.reloadProfiles).toHaveBeenCalledTimes(2);
    expect(request).toHaveBeenLastCalledWith("/api/v1/power-profiles/7", { method: "DELETE" });
  });
});
