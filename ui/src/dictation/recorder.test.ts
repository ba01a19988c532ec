import { describe, expect, it, vi } from "vitest";

import { MicrophoneFallback } from "./microphoneFallback";
import type { DictationSettings, MicrophoneSelection } from "./ports";
import { deviceChangeWaitMs, normalizeStartResult } from "./recorder";

describe("start of a recording", () => {
  it.each([
    ["no change ever seen", 1_000, 1_000, null, 0],
    ["a change 100 ms before the request", 1_000, 1_000, 900, 500],
    ["600 ms after the change", 1_500, 1_000, 900, 0],
    ["a change that keeps repeating, near the cap", 2_100, 1_000, 2_050, 100],
    ["1,200 ms after the request", 2_200, 1_000, 2_150, 0],
  ])("waits for the devices: %s", (_, now, requestedAt, lastChange, wait) => {
    expect(deviceChangeWaitMs(now, requestedAt, lastChange)).toBe(wait);
  });

  it.each([
    [48000, { sampleRate: 48000, requestedDevice: null, selectedDevice: null, usedFallback: false }],
    [
      { sample_rate: 16000, requested_device: "USB", selected_device: "Built-in", used_fallback: true },
      { sampleRate: 16000, requestedDevice: "USB", selectedDevice: "Built-in", usedFallback: true },
    ],
    [null, { sampleRate: 16000, requestedDevice: null, selectedDevice: null, usedFallback: false }],
  ])("normalises the native start answer %j", (answer, result) => {
    expect(normalizeStartResult(answer)).toEqual(result);
  });
});

describe("microphone fallback", () => {
  function setup(selection: MicrophoneSelection) {
    let current = selection;
    const settings: DictationSettings = {
      microphone: () => current,
      clearSavedMicrophone: vi.fn(async () => undefined),
      dictationLanguage: () => "auto",
    };
    const notify = vi.fn(async () => true);
    const fallback = new MicrophoneFallback(settings, notify, (key, values) => `${key} ${JSON.stringify(values ?? {})}`);
    return { fallback, settings, notify, select: (next: MicrophoneSelection) => (current = next) };
  }

  it("clears the missing saved microphone once and tells the user once", async () => {
    const { fallback, settings, notify } = setup({ deviceId: "usb-1", deviceLabel: " USB Mic ", revision: 3 });
    expect(fallback.begin()).toEqual({ deviceName: "USB Mic" });
    expect(fallback.followedSystemDefaultInput).toBe(false);
    fallback.fellBack({ requestedDevice: "USB Mic", actualDevice: "Built-in" });
    fallback.fellBack({ requestedDevice: "USB Mic", actualDevice: "Built-in" });
    await vi.waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(settings.clearSavedMicrophone).toHaveBeenCalledTimes(1);
    expect(fallback.followedSystemDefaultInput).toBe(true);
    expect(notify).toHaveBeenCalledWith(
      "desktop:recording.micFallbackTitle {}",
      'desktop:recording.micFallbackMessage {"requestedDevice":"USB Mic","actualDevice":"Built-in"}',
    );
  });

  it("leaves a selection changed during the start alone, and a blank label means the default input", () => {
    const { fallback, settings, select } = setup({ deviceId: "usb-1", deviceLabel: "USB Mic", revision: 3 });
    fallback.begin();
    select({ deviceId: "hdmi", deviceLabel: "HDMI", revision: 4 });
    fallback.fellBack({ requestedDevice: "USB Mic", actualDevice: "Built-in" });
    expect(settings.clearSavedMicrophone).not.toHaveBeenCalled();

    const blank = setup({ deviceId: "x", deviceLabel: "   ", revision: 0 });
    expect(blank.fallback.begin()).toEqual({ deviceName: null });
    expect(blank.fallback.followedSystemDefaultInput).toBe(true);
  });

  it("announces a missing microphone again once the user has picked one", async () => {
    const { fallback, notify } = setup({ deviceId: "usb-1", deviceLabel: "USB Mic", revision: 3 });
    fallback.begin();
    fallback.fellBack({ requestedDevice: "USB Mic", actualDevice: "Built-in" });
    await vi.waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    fallback.selectionChanged();
    fallback.begin();
    fallback.fellBack({ requestedDevice: "USB Mic", actualDevice: "Built-in" });
    await vi.waitFor(() => expect(notify).toHaveBeenCalledTimes(2));
  });
});
