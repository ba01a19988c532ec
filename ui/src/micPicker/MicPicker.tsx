import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { Modal } from "../kit";
import { invoke } from "../native/bridge";
import { MicrophoneDeviceList } from "./deviceList";
import {
  hasLegacyLabel,
  hasSavedLabel,
  matchSavedDevice,
  type MicrophoneChange,
  type NativeInputDevice,
  type PickerOption,
  pickerOptions,
  recommendedDevice,
  repairOf,
  type SavedMicrophone,
} from "./devices";
import { barHeightPx, BAR_COUNT, browserMeterEnvironment, LevelMeter, type MeterEnvironment, silentBars } from "./levelMeter";
import "./micPicker.css";

export interface MicPickerSources {
  listNative: () => Promise<NativeInputDevice[]>;
  meter: MeterEnvironment;
}

function browserSources(): MicPickerSources {
  return {
    listNative: () => invoke<NativeInputDevice[]>("list_input_devices"),
    meter: browserMeterEnvironment(),
  };
}

export interface MicPickerProps {
  saved: SavedMicrophone;
  onChange: (change: MicrophoneChange) => void;
  sources?: MicPickerSources;
}

const pairKey = (saved: SavedMicrophone) => JSON.stringify([saved.deviceId, saved.label]);

export function MicPicker({ saved, onChange, sources }: MicPickerProps) {
  const { t } = useTranslation("desktop");
  const [resolved] = useState(() => sources ?? browserSources());
  const list = useMemo(
    () =>
      new MicrophoneDeviceList({
        listNative: resolved.listNative,
        media: resolved.meter.media,
      }),
    [resolved],
  );
  const devices = useSyncExternalStore(list.subscribe, list.getDevices);
  const [open, setOpen] = useState(false);
  const [explicitRefresh, setExplicitRefresh] = useState(false);
  const lastRepaired = useRef<string | null>(null);
  const latestOnChange = useRef(onChange);
  latestOnChange.current = onChange;

  const legacy = hasLegacyLabel(saved);
  const listed = open || legacy;
  useEffect(() => {
    if (!listed) return;
    void list.start();
    return () => list.stop();
  }, [list, listed]);

  const { deviceId, label } = saved;
  useEffect(() => {
    const pair = { deviceId, label };
    if (!hasSavedLabel(pair) || explicitRefresh) return;
    const key = pairKey(pair);
    if (lastRepaired.current === key) return;
    const change = repairOf(devices, pair);
    if (!change) return;
    lastRepaired.current = key;
    latestOnChange.current(change);
  }, [devices, deviceId, label, explicitRefresh]);

  const matched = matchSavedDevice(devices, saved);
  const recommended = recommendedDevice(devices);
  const automaticName = recommended ? t("desktop:mic.autoDetect", { device: recommended.label }) : t("desktop:mic.systemDefault");
  const buttonText = matched?.label ?? (hasSavedLabel(saved) ? saved.label : automaticName);

  const openDialog = async () => {
    if (legacy) {
      setExplicitRefresh(true);
      if (await list.refresh()) lastRepaired.current = null;
      else console.warn("[mic] explicit legacy-device refresh failed");
      setExplicitRefresh(false);
    } else {
      lastRepaired.current = null;
    }
    setOpen(true);
  };

  const options = pickerOptions(devices, automaticName);
  const selectedId = matched ? matched.deviceId : saved.deviceId;
  const selected = options.find((option) => option.deviceId === selectedId) ?? null;

  return (
    <>
      <button type="button" className="mic-picker-button" aria-haspopup="dialog" onClick={() => void openDialog()}>
        <span className="mic-picker-button-text" title={buttonText ?? undefined}>
          {buttonText}
        </span>
        <span className="mic-picker-chevron" aria-hidden="true">
          ⌄
        </span>
      </button>
      <Modal
        open={open}
        onClose={() => setOpen(false)}
        title={t("desktop:mic.dialogTitle")}
        subtitle={t("desktop:mic.dialogSubtitle")}
        closeLabel={t("desktop:mic.closeLabel")}
      >
        <div className="mic-options" role="radiogroup" aria-label={t("desktop:mic.dialogTitle")}>
          {options.map((option) => (
            <MicOption
              key={option.deviceId ?? ""}
              option={option}
              selected={option === selected}
              meter={resolved.meter}
              onPick={() => {
                onChange({ deviceId: option.deviceId, label: option.label, source: "user" });
                setOpen(false);
              }}
            />
          ))}
        </div>
      </Modal>
    </>
  );
}

interface MicOptionProps {
  option: PickerOption;
  selected: boolean;
  meter: MeterEnvironment;
  onPick: () => void;
}

function MicOption({ option, selected, meter, onPick }: MicOptionProps) {
  const { t } = useTranslation("desktop");
  const sublabel = option.sublabel ? t(`desktop:mic.${option.sublabel}`) : null;
  return (
    <button type="button" role="radio" aria-checked={selected} className="mic-option" onClick={onPick}>
      <span className="mic-option-check" aria-hidden="true">
        {selected ? "✓" : ""}
      </span>
      <span className="mic-option-names">
        <span className="mic-option-name">{option.name}</span>
        {sublabel && (
          <span className="mic-option-sublabel" data-emphasis={option.sublabel === "recommended" || undefined}>
            {sublabel}
          </span>
        )}
      </span>
      {selected ? <LiveMeter environment={meter} meterDeviceId={option.meterDeviceId} /> : <Bars levels={silentBars()} />}
    </button>
  );
}

function LiveMeter({ environment, meterDeviceId }: { environment: MeterEnvironment; meterDeviceId: string | null }) {
  const [levels, setLevels] = useState(silentBars);
  useEffect(() => {
    const meter = new LevelMeter(environment, setLevels);
    void meter.start(meterDeviceId);
    return () => meter.stop();
  }, [environment, meterDeviceId]);
  return <Bars levels={levels} live />;
}

function Bars({ levels, live = false }: { levels: readonly number[]; live?: boolean }) {
  return (
    <span className="mic-meter" aria-hidden="true" data-live={live || undefined}>
      {Array.from({ length: BAR_COUNT }, (_, bar) => (
        <span key={bar} className="mic-meter-bar" style={{ height: `${barHeightPx(levels[bar] ?? 0)}px` }} />
      ))}
    </span>
  );
}
