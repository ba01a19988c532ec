import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { renderPage, settle } from "../test/renderPage";
import { MicrophoneDeviceList } from "./deviceList";
import {
  type MicrophoneChange,
  matchSavedDevice,
  type NativeInputDevice,
  pickerOptions,
  repairOf,
  toPickerDevices,
} from "./devices";
import { nextBarLevels } from "./levelMeter";
import { MicPicker, type MicPickerSources } from "./MicPicker";

const native = (...names: string[]): NativeInputDevice[] =>
  names.map((name, index) => ({ name, is_default: index === 0 }));
const devices = (...names: string[]) => toPickerDevices(native(...names), []);

describe("picker devices", () => {
  it("names come from the native list; meters are found among the web view's inputs", () => {
    const browser = [
      { deviceId: "default", label: "Default - USB Mic" },
      { deviceId: "communications", label: "USB Mic (comms)" },
      { deviceId: "b1", label: "Monitor of USB Mic" },
      { deviceId: "b2", label: "Headset 藍牙" },
    ];
    expect(toPickerDevices(native("USB Mic", "Headset 藍牙", "Line In"), browser)).toEqual([
      { deviceId: "USB Mic", label: "USB Mic", isRecommended: true, isBluetooth: false, meterDeviceId: "b1" },
      { deviceId: "Headset 藍牙", label: "Headset 藍牙", isRecommended: false, isBluetooth: true, meterDeviceId: "b2" },
      { deviceId: "Line In", label: "Line In", isRecommended: false, isBluetooth: false, meterDeviceId: null },
    ]);
  });

  it.each([
    // [devices, saved id, saved label, matched id]
    [["USB Mic", "Line In"], "Line In", "whatever", "Line In"],
    [["USB Mic", "Line In"], "gone", "  usb MIC ", "USB Mic"],
    [["Studio AirPods Pro", "Line In"], null, "AirPods", "Studio AirPods Pro"],
    [["Studio AirPods Pro", "Line In"], null, "AirPods Pro 2", null],
    [["AirPods A", "AirPods B"], null, "airpods", null],
    [["USB Mic"], "gone", null, null],
  ])("%j with the saved pair (%j, %j) matches %j", (names, id, label, expected) => {
    expect(matchSavedDevice(devices(...names), { deviceId: id, label })?.deviceId ?? null).toBe(expected);
  });

  it.each([
    // [devices, saved id, saved label, repair]
    [["USB Mic"], "stale id", "usb mic", { deviceId: "USB Mic", label: "USB Mic", source: "migration" }],
    [["USB Mic"], "USB Mic", "USB Mic", null],
    [["USB Mic"], "old", "External Microphone", { deviceId: null, label: null, source: "migration" }],
    [[], "old", "External Microphone", null],
    // A device really named so is no legacy label.
    [["USB Mic"], "External Microphone", "External Microphone", null],
    [["USB Mic"], "old", "Gone Mic", null],
  ])("%j with the saved pair (%j, %j) is repaired as %j", (names, id, label, expected) => {
    expect(repairOf(devices(...names), { deviceId: id, label })).toEqual(expected);
  });

  it("options: automatic first, then devices in native order with what would be saved", () => {
    const options = pickerOptions(toPickerDevices(native("default", "Buds wireless", " "), []), "Auto");
    expect(options.map(({ deviceId, label, sublabel }) => [deviceId, label, sublabel])).toEqual([
      [null, null, "systemDefault"],
      ["default", null, "recommended"],
      ["Buds wireless", "Buds wireless", "bluetooth"],
      [" ", null, null],
    ]);
  });
});

describe("device list refresh", () => {
  it("a refresh overtaken by a newer one keeps the newer list and answers its outcome", async () => {
    const answers: Array<(devices: NativeInputDevice[]) => void> = [];
    const list = new MicrophoneDeviceList({
      listNative: () => new Promise((resolve) => answers.push(resolve)),
      media: null,
    });
    const first = list.refresh();
    const second = list.refresh();
    answers[1]?.(native("New Mic"));
    answers[0]?.(native("Old Mic"));
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(list.getDevices().map((device) => device.label)).toEqual(["New Mic"]);

    const third = list.refresh();
    list.stop();
    answers[2]?.(native("Late Mic"));
    expect(await third).toBe(false);
    expect(list.getDevices().map((device) => device.label)).toEqual(["New Mic"]);
  });

  it("a failed native listing keeps the previous list", async () => {
    let fail = false;
    const list = new MicrophoneDeviceList({
      listNative: async () => {
        if (fail) throw "audio host gone";
        return native("USB Mic");
      },
      media: null,
    });
    expect(await list.refresh()).toBe(true);
    fail = true;
    expect(await list.refresh()).toBe(false);
    expect(list.getDevices()).toHaveLength(1);
  });
});

describe("level bars", () => {
  it("average the lower half of the spectrum in six bands, scaled and falling back smoothly", () => {
    const bins = new Uint8Array(128);
    bins.fill(255, 0, 10); // the first band (bins 0 to 9) at full scale
    bins.fill(49, 10, 21); // the second band (10 to 20)
    bins.fill(255, 64); // the upper half is ignored
    const first = nextBarLevels(bins, [0, 0, 0, 0, 0, 0]);
    expect(first[0]).toBe(1);
    expect(first[1]).toBeCloseTo((49 / 255) * 2.6);
    expect(first.slice(2)).toEqual([0, 0, 0, 0]);
    const next = nextBarLevels(new Uint8Array(128), first);
    expect(next[0]).toBeCloseTo(0.72);
  });
});

describe("microphone picker", { timeout: 20_000 }, () => {
  function fakeSources(names: string[]): MicPickerSources & { started: Array<string | null>; deviceChange: () => void } {
    const started: Array<string | null> = [];
    const changeListeners = new Set<() => void>();
    const track = { stop: vi.fn() };
    const stream = { getTracks: () => [track] } as unknown as MediaStream;
    return {
      started,
      deviceChange: () => changeListeners.forEach((listener) => listener()),
      listNative: async () => native(...names),
      meter: {
        media: {
          getUserMedia: async (constraints: MediaStreamConstraints) => {
            const audio = constraints.audio as { deviceId?: { exact: string } } | true;
            started.push(audio === true ? null : (audio.deviceId?.exact ?? null));
            return stream;
          },
          enumerateDevices: async () => [
            { kind: "audioinput", deviceId: "web-line", label: "Line In", groupId: "", toJSON: () => ({}) },
          ],
          addEventListener: (_: string, listener: () => void) => changeListeners.add(listener),
          removeEventListener: (_: string, listener: () => void) => changeListeners.delete(listener),
        } as never,
        createAudioContext: () => {
          throw new Error("no audio in this test");
        },
        requestFrame: () => 0,
        cancelFrame: () => undefined,
        prefersReducedMotion: () => false,
      },
    };
  }

  it("repairs a legacy label once the list loads, without opening the dialog", async () => {
    const changes: MicrophoneChange[] = [];
    renderPage(
      <MicPicker
        saved={{ deviceId: "usb-1234", label: "External microphone" }}
        onChange={(change) => changes.push(change)}
        sources={fakeSources(["USB Mic"])}
      />,
    );
    await settle();
    expect(changes).toEqual([{ deviceId: null, label: null, source: "migration" }]);
  });

  it("repairs a stale id once, shows the device, and a pick in the dialog reports the choice", async () => {
    const changes: MicrophoneChange[] = [];
    const sources = fakeSources(["USB Mic", "Line In"]);
    renderPage(
      <MicPicker saved={{ deviceId: "stale", label: "line in" }} onChange={(change) => changes.push(change)} sources={sources} />,
    );
    // Closed and without a legacy label: no device access yet.
    expect(sources.started).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: /line in/i }));
    await settle();
    const dialog = screen.getByRole("dialog", { name: "Microphone" });
    const options = within(dialog).getAllByRole("radio");
    expect(options.map((option) => option.textContent)).toEqual([
      expect.stringContaining("Auto-detect (USB Mic)"),
      expect.stringContaining("USB MicRecommended"),
      expect.stringContaining("Line In"),
    ]);
    // The saved label matched "Line In": it is selected and its meter listens to its input.
    expect(options.map((option) => option.getAttribute("aria-checked"))).toEqual(["false", "false", "true"]);
    expect(sources.started).toEqual([null, "web-line"]);
    expect(changes).toEqual([{ deviceId: "Line In", label: "Line In", source: "migration" }]);

    // A device change reloads the list; the pair was repaired already and is left alone.
    await act(async () => sources.deviceChange());
    await settle();
    expect(changes).toHaveLength(1);

    fireEvent.click(within(dialog).getByRole("radio", { name: /^USB Mic/ }));
    expect(changes.at(-1)).toEqual({ deviceId: "USB Mic", label: "USB Mic", source: "user" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("with no devices offers only the system default", async () => {
    renderPage(<MicPicker saved={{ deviceId: null, label: null }} onChange={() => undefined} sources={fakeSources([])} />);
    fireEvent.click(screen.getByRole("button", { name: /system default/ }));
    await settle();
    expect(screen.getAllByRole("radio").map((option) => option.getAttribute("aria-checked"))).toEqual(["true"]);
  });
});
