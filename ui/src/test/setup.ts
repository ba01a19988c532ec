import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

import { nativeDouble } from "./nativeDouble";

// No test reaches a real native half: the bridge module is the double everywhere.
vi.mock("../native/bridge", () => import("./nativeDouble"));

afterEach(() => {
  cleanup();
  nativeDouble.reset();
  window.localStorage.clear();
  window.location.hash = "";
});
