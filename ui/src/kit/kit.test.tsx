import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";

import { ZarnConfirmProvider, useConfirm } from "./ConfirmProvider";
import { GrowingTextArea, Input, Switch } from "./controls";
import { Field } from "./Field";
import { Modal } from "./Modal";

function AskTwice({ answers }: { answers: string[] }) {
  const confirm = useConfirm();
  return (
    <button
      onClick={() => {
        for (const title of ["First?", "Second?"]) {
          void confirm({ title, confirmText: "Yes", cancelText: "No" }).then((value) => answers.push(`${title} ${value}`));
        }
      }}
    >
      ask
    </button>
  );
}

async function flush() {
  await act(async () => undefined);
}

// Renders the provider and makes two asks at once; answers collect as "<title> <answer>".
function askTwice(): string[] {
  const answers: string[] = [];
  render(
    <ZarnConfirmProvider>
      <AskTwice answers={answers} />
    </ZarnConfirmProvider>,
  );
  fireEvent.click(screen.getByText("ask"));
  return answers;
}

describe("confirm dialog", () => {
  it("shows asks one at a time in the order asked, each answered once", async () => {
    const answers = askTwice();
    const dialog = await screen.findByRole("dialog", { name: "First?" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "No" }));

    fireEvent.click(screen.getByRole("button", { name: "Yes" }), { detail: 1 });
    // The second click of a double click lands on the next ask's button.
    fireEvent.click(screen.getByRole("button", { name: "Yes" }), { detail: 2 });
    await flush();
    expect(answers).toEqual(["First? true"]);
    expect(screen.getByRole("dialog", { name: "Second?" })).toBe(dialog);

    fireEvent(dialog, new Event("cancel", { cancelable: true }));
    await flush();
    expect(answers).toEqual(["First? true", "Second? false"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("ignores the extra clicks of a double click and swallows held Enter and Escape", async () => {
    const answers = askTwice();
    const cancel = await screen.findByRole("button", { name: "No" });

    expect(fireEvent.keyDown(cancel, { key: "Enter", repeat: true })).toBe(false);
    expect(fireEvent.keyDown(cancel, { key: "Escape", repeat: true })).toBe(false);
    expect(fireEvent.keyDown(cancel, { key: "Enter" })).toBe(true);

    fireEvent.click(cancel, { detail: 2 });
    await flush();
    expect(answers).toEqual([]);
    fireEvent.click(cancel, { detail: 1 });
    await flush();
    expect(answers).toEqual(["First? false"]);
  });

  it("cannot be asked outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Lonely() {
      useConfirm();
      return null;
    }
    expect(() => render(<Lonely />)).toThrow("useConfirm must be used inside ZarnConfirmProvider");
  });
});

describe("modal dialog", () => {
  function Harness({ onClose }: { onClose: () => void }) {
    return (
      <Modal open onClose={onClose} title="Rename" closeLabel="Close">
        <input type="hidden" />
        <input disabled aria-label="disabled" />
        <input aria-label="name" />
      </Modal>
    );
  }

  it("focuses the first enabled field and leaves closing to its owner", () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    const dialog = screen.getByRole("dialog", { name: "Rename" });
    expect(document.activeElement).toBe(screen.getByLabelText("name"));

    const cancel = new Event("cancel", { cancelable: true });
    fireEvent(dialog, cancel);
    expect(cancel.defaultPrevented).toBe(true);
    expect(dialog.hasAttribute("open")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("renders nothing while closed", () => {
    render(
      <Modal open={false} onClose={() => undefined} title="Rename" closeLabel="Close">
        x
      </Modal>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("form controls", () => {
  it("a field shows its hint, or only its error as an alert, and describes its control", () => {
    const { rerender } = render(
      <Field label="Email" hint="We never share it">
        <Input />
      </Field>,
    );
    const input = screen.getByLabelText("Email");
    expect(input).not.toHaveProperty("ariaInvalid", "true");
    expect(document.getElementById(input.getAttribute("aria-describedby") ?? "")?.textContent).toBe("We never share it");

    rerender(
      <Field label="Email" hint="We never share it" error="Enter a valid email address.">
        <Input />
      </Field>,
    );
    expect(screen.getByLabelText("Email").getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByRole("alert").textContent).toBe("Enter a valid email address.");
    expect(screen.queryByText("We never share it")).toBeNull();
  });

  it("a switch ignores changes while disabled", () => {
    const onChange = vi.fn();
    const { rerender } = render(<Switch checked={false} onCheckedChange={onChange} label="Launch" />);
    fireEvent.click(screen.getByRole("switch", { name: "Launch" }));
    expect(onChange).toHaveBeenCalledWith(true);
    rerender(<Switch checked={false} disabled onCheckedChange={onChange} label="Launch" />);
    fireEvent.click(screen.getByRole("switch", { name: "Launch" }));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("a growing text box of 30 lines shows 12 and scrolls", () => {
    const lineHeight = 21;
    vi.spyOn(HTMLTextAreaElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLTextAreaElement) {
      return this.value.split("\n").length * lineHeight + 16;
    });
    function Box() {
      const [text, setText] = useState("one line");
      return (
        <>
          <GrowingTextArea
            aria-label="notes"
            style={{ fontSize: "14px", lineHeight: `${lineHeight}px`, paddingTop: "8px", paddingBottom: "8px" }}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
          <button onClick={() => setText(Array.from({ length: 30 }, (_, i) => `line ${i}`).join("\n"))}>fill</button>
        </>
      );
    }
    render(<Box />);
    const area = screen.getByLabelText("notes") as HTMLTextAreaElement;
    expect(area.style.height).toBe(`${lineHeight + 16}px`);
    expect(area.style.overflowY).toBe("hidden");
    fireEvent.click(screen.getByText("fill"));
    expect(area.style.height).toBe(`${12 * lineHeight + 16}px`);
    expect(area.style.overflowY).toBe("auto");
  });
});
