import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

import { addLanguageTables } from "../i18n/i18n";
import { resources } from "../i18n/resources";
import { nativeDouble } from "./nativeDouble";

// No test reaches a real native half: the bridge module is the double everywhere.
vi.mock("../native/bridge", () => import("./nativeDouble"));

// As a window starts: its instance holds the texts of the language it shows (English in tests);
// a switch fetches the other's.
addLanguageTables("en", resources.en);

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
