import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { renderPage } from "../../test/renderPage";
import { WelcomeStep } from "./WelcomeStep";

const waveIsLive = (container: HTMLElement) => container.querySelector(".wz-wave")?.hasAttribute("data-live");

describe("WelcomeStep", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("moves the wave while the sentence is typed and stills it once the sentence is whole", () => {
    const { container } = renderPage(<WelcomeStep keyName="Right Control" reducedMotion={false} />);
    expect(waveIsLive(container)).toBe(true);
    act(() => vi.advanceTimersByTime(60_000));
    expect(container.querySelector(".wz-typed")?.textContent).not.toBe("");
    expect(container.querySelector(".wz-caret")).toBeNull();
    expect(waveIsLive(container)).toBe(false);
  });

  it("never moves the wave under reduced motion", () => {
    const { container } = renderPage(<WelcomeStep keyName="Right Control" reducedMotion />);
    expect(waveIsLive(container)).toBe(false);
  });
});
