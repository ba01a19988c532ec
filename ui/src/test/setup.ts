import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";

import { addLanguageTables } from "../i18n/i18n";
import { resources } from "../i18n/resources";
import { nativeDouble } from "./nativeDouble";

// A findBy* or waitFor waits for what the page shows, not for a length of time: on a busy
// machine a render takes seconds where it takes milliseconds on a quiet one, so the wait gives
// up only shortly before the test's own time limit (vite.config.ts), with its own message.
configure({ asyncUtilTimeout: 15_000 });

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
