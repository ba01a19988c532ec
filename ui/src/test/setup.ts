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

// jsdom has no modal dialogs: enough of one for the components that open them.
if (typeof HTMLDialogElement !== "undefined" && !HTMLDialogElement.prototype.showModal) {
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
}
