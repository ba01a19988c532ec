// The microphones the recorder can use, named as the native side names them, and the rules
// that tie a saved choice to one of them. The web view's own device list only finds the
// device whose level the picker shows.

export interface NativeInputDevice {
  name: string;
  is_default: boolean;
}

export interface BrowserAudioInput {
  deviceId: string;
  label: string;
}

export interface PickerDevice {
  deviceId: string;
  label: string;
  isRecommended: boolean;
  isBluetooth: boolean;
  meterDeviceId: string | null;
}

export interface SavedMicrophone {
  deviceId: string | null;
  label: string | null;
}

export type MicrophoneChangeSource = "user" | "migration";

export interface MicrophoneChange {
  deviceId: string | null;
  label: string | null;
  source: MicrophoneChangeSource;
}

const BLUETOOTH_HINTS = ["bluetooth", "airpods", "wireless", "耳機", "藍牙"];
const LEGACY_LABEL = "external microphone";
// Aliases the web view lists beside the real devices.
const BROWSER_ALIASES = new Set(["default", "communications"]);

function normalised(text: string | null | undefined): string {
  return (text ?? "").trim().toLowerCase();
}

function meterDeviceFor(name: string, browser: readonly BrowserAudioInput[]): string | null {
  const exact = browser.find((input) => input.label === name);
  if (exact) return exact.deviceId;
  const containing = browser.find((input) => !BROWSER_ALIASES.has(input.deviceId) && input.label.includes(name));
  return containing?.deviceId ?? null;
}

export function toPickerDevices(
  native: readonly NativeInputDevice[],
  browser: readonly BrowserAudioInput[],
): PickerDevice[] {
  return native.map((entry) => {
    const lower = entry.name.toLowerCase();
    return {
      deviceId: entry.name,
      label: entry.name,
      isRecommended: entry.is_default,
      isBluetooth: BLUETOOTH_HINTS.some((hint) => lower.includes(hint)),
      meterDeviceId: meterDeviceFor(entry.name, browser),
    };
  });
}

export function matchSavedDevice(devices: readonly PickerDevice[], saved: SavedMicrophone): PickerDevice | null {
  const byId = devices.find((device) => device.deviceId === saved.deviceId);
  if (byId) return byId;
  const label = normalised(saved.label);
  if (label === "") return null;
  const byLabel = devices.find((device) => normalised(device.label) === label);
  if (byLabel) return byLabel;
  if (label === "airpods") {
    const candidates = devices.filter((device) => device.label.toLowerCase().includes("airpods"));
    if (candidates.length === 1) return candidates[0] ?? null;
  }
  return null;
}

// A label saved by older versions for whatever external device was plugged in.
export function hasLegacyLabel(saved: SavedMicrophone): boolean {
  return normalised(saved.label) === LEGACY_LABEL && saved.deviceId !== saved.label;
}

export function hasSavedLabel(saved: SavedMicrophone): boolean {
  return saved.label !== null && saved.label.trim() !== "";
}

// The change that brings a saved pair in line with the device list, if one is due.
export function repairOf(devices: readonly PickerDevice[], saved: SavedMicrophone): MicrophoneChange | null {
  const matched = matchSavedDevice(devices, saved);
  if (matched) {
    if (matched.deviceId === saved.deviceId && matched.label === saved.label) return null;
    return { deviceId: matched.deviceId, label: matched.label, source: "migration" };
  }
  if (devices.length > 0 && hasLegacyLabel(saved)) return { deviceId: null, label: null, source: "migration" };
  return null;
}

export function recommendedDevice(devices: readonly PickerDevice[]): PickerDevice | null {
  return devices.find((device) => device.isRecommended) ?? devices[0] ?? null;
}

export interface PickerOption {
  deviceId: string | null;
  name: string;
  // What is saved as the label: nothing for the automatic choice or an unnamed device.
  label: string | null;
  sublabel: "systemDefault" | "bluetooth" | "recommended" | null;
  isRecommended: boolean;
  meterDeviceId: string | null;
}

export function savedLabelOf(deviceId: string | null, label: string): string | null {
  if (deviceId === null || deviceId === "default" || label.trim() === "") return null;
  return label;
}

export function pickerOptions(devices: readonly PickerDevice[], automaticName: string): PickerOption[] {
  const automatic: PickerOption = {
    deviceId: null,
    name: automaticName,
    label: null,
    sublabel: "systemDefault",
    isRecommended: false,
    meterDeviceId: null,
  };
  return [
    automatic,
    ...devices.map<PickerOption>((device) => ({
      deviceId: device.deviceId,
      name: device.label,
      label: savedLabelOf(device.deviceId, device.label),
      sublabel: device.isBluetooth ? "bluetooth" : device.isRecommended ? "recommended" : null,
      isRecommended: device.isRecommended,
      meterDeviceId: device.meterDeviceId,
    })),
  ];
}
