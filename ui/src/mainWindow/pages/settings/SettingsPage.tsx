import { useState } from "react";

import { isRecordingFlowDebugToggleAvailable, readRecordingFlowDebugFlag, setRecordingFlowDebugEnabled } from "../../../flow/recordingFlow";
import { HotkeyButton } from "../../../hotkeyCapture/HotkeyButton";
import { triggerDisplayName } from "../../../hotkeyCapture/keys";
import { applyUiLocalePreference } from "../../../i18n/i18n";
import type { UiLocalePreference } from "../../../i18n/uiLanguage";
import { useTranslation } from "../../../i18n/useTranslation";
import { Disclosure, GrowingTextArea, NumberedSection, PageHeader, Select, SettingRow, Switch } from "../../../kit";
import { MicPicker } from "../../../micPicker/MicPicker";
import type { MicrophoneChange } from "../../../micPicker/devices";
import { currentPlatform, takesWindowsBranch } from "../../../platform";
import { microphonePlaceHintKey } from "../../../platformHints";
import { defaultModifierTrigger } from "../../../settings/schema";
import { PermissionRow } from "./PermissionRow";
import { useSettingsPageServices } from "./settingsPageContext";
import "./settingsPage.css";

interface SwitchRowProps {
  label: string;
  description?: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
}

function SwitchRow({ label, description, checked, onCheckedChange }: SwitchRowProps) {
  return (
    <SettingRow
      label={label}
      description={description}
      control={<Switch label={label} checked={checked} onCheckedChange={onCheckedChange} />}
    />
  );
}

export function SettingsPage() {
  const { t } = useTranslation(["desktop", "common"]);
  const services = useSettingsPageServices();
  const { settings, updateSettings, hotkeys, permissions } = services;
  const platform = currentPlatform();
  const windows = takesWindowsBranch(platform);
  const [debugOn, setDebugOn] = useState(() => readRecordingFlowDebugFlag());
  const debugAvailable = isRecordingFlowDebugToggleAvailable();
  const lastTranscription = services.lastTranscription;

  const faithful = hotkeys.faithful.state;
  const formatted = hotkeys.formatted.state;
  const formattedSaveFailed = !formatted.capturing && formatted.error === "shortcutRegistrationFailed";
  const languageShown = settings.language === "taigi" && services.taigiVoiceEnabled ? "taigi" : "auto";
  const languageOptions = [{ value: "auto", label: t("common:language.auto") }];
  if (services.taigiVoiceEnabled) languageOptions.push({ value: "taigi", label: t("common:language.zhTaigi") });

  const chooseUiLocale = async (value: UiLocalePreference) => {
    if (await updateSettings({ uiLocale: value })) await applyUiLocalePreference(value);
  };

  const chooseMicrophone = (change: MicrophoneChange) => {
    services.onMicrophoneChosen?.(change);
    void updateSettings({ microphoneDeviceId: change.deviceId, microphoneDeviceLabel: change.label });
  };

  const appName = t("common:productName");
  const microphoneHint = microphonePlaceHintKey(platform);
  const recordingLabel = t("desktop:settings.recordingShortcutLabel");
  const formattedLabel = t("desktop:settings.enhancementModeHotkeyLabel");

  return (
    <div className="settings-page">
      <PageHeader title={t("desktop:settings.title")} subtitle={t("desktop:settings.subtitle")} />

      <NumberedSection
        number="01"
        title={t("desktop:settings.voiceInputSection")}
        description={t("desktop:settings.voiceInputSectionDesc")}
      >
        <div className="settings-hotkey-panel">
          <SettingRow
            label={recordingLabel}
            description={t("desktop:settings.recordingShortcutDescription", {
              defaultKey: triggerDisplayName(defaultModifierTrigger(platform), windows),
            })}
            control={<HotkeyButton control={hotkeys.faithful} label={recordingLabel} />}
          />
          <SettingRow
            label={formattedLabel}
            description={t("desktop:settings.enhancementModeHotkeyDescription")}
            control={<HotkeyButton control={hotkeys.formatted} label={formattedLabel} inlineErrors />}
          />
        </div>
        {faithful.capturing && <p className="settings-note">{t("desktop:settings.escapeToCancel")}</p>}
        {faithful.error && (
          <p className="settings-alert" role="alert">
            {t(`desktop:settings.${faithful.error}`)}
          </p>
        )}
        {/* Inline errors last only while the formatted control captures; a refused save
            comes after the capture, so it is told here. */}
        {formattedSaveFailed && (
          <p className="settings-alert" role="alert">
            {t("desktop:settings.shortcutRegistrationFailed")}
          </p>
        )}
        <SettingRow
          label={t("desktop:settings.micLabel")}
          description={t("desktop:settings.micDesc")}
          control={
            <MicPicker
              saved={{ deviceId: settings.microphoneDeviceId, label: settings.microphoneDeviceLabel }}
              onChange={chooseMicrophone}
            />
          }
        />
        <SettingRow
          label={t("desktop:settings.languageLabel")}
          control={
            <Select
              aria-label={t("desktop:settings.languageLabel")}
              value={languageShown}
              options={languageOptions}
              onValueChange={(value) => void updateSettings({ language: value as "auto" | "taigi" })}
            />
          }
        />
        <SwitchRow
          label={t("desktop:settings.pasteAfterTranscriptionLabel")}
          description={t("desktop:settings.pasteAfterTranscriptionDescription")}
          checked={settings.pasteAfterTranscription}
          onCheckedChange={(checked) => void updateSettings({ pasteAfterTranscription: checked })}
        />
      </NumberedSection>

      <NumberedSection
        number="02"
        title={t("desktop:settings.generalSection")}
        description={t("desktop:settings.generalSectionDesc")}
      >
        <SettingRow
          label={t("desktop:settings.uiLanguageLabel")}
          control={
            <Select
              aria-label={t("desktop:settings.uiLanguageLabel")}
              value={settings.uiLocale}
              options={[
                { value: "auto", label: t("common:uiLanguage.auto") },
                { value: "en", label: t("common:uiLanguage.en") },
                { value: "zh-TW", label: t("common:uiLanguage.zhTW") },
              ]}
              onValueChange={(value) => void chooseUiLocale(value as UiLocalePreference)}
            />
          }
        />
        <SwitchRow
          label={t("desktop:settings.autoStartLabel")}
          checked={settings.autoStart}
          onCheckedChange={(checked) => void updateSettings({ autoStart: checked })}
        />
      </NumberedSection>

      <NumberedSection
        number="03"
        title={t("desktop:settings.privacyPermissionsSection")}
        description={t("desktop:settings.privacyPermissionsSectionDesc")}
      >
        <SwitchRow
          label={t("desktop:settings.privacyLabel")}
          description={t("desktop:settings.privacyDescription")}
          checked={services.allowUsageLogging ?? false}
          onCheckedChange={(checked) => void services.setAllowUsageLogging(checked)}
        />
        {permissions.statuses && (
          <>
            <PermissionRow
              permission="microphone"
              title={t("desktop:permissions.microphoneTitle")}
              description={t("desktop:permissions.microphoneDescription", { appName })}
              hint={microphoneHint && t(microphoneHint)}
              granted={permissions.statuses.microphone}
              handle={permissions}
            />
            {!windows && (
              <PermissionRow
                permission="accessibility"
                title={t("desktop:permissions.accessibilityTitle")}
                description={t("desktop:permissions.accessibilityDescription", { appName })}
                hint={t("desktop:permissions.accessibilityHint")}
                granted={permissions.statuses.accessibility}
                handle={permissions}
              />
            )}
          </>
        )}
      </NumberedSection>

      {(debugAvailable || lastTranscription) && (
        <NumberedSection
          number="04"
          title={t("desktop:settings.advancedSection")}
          description={t("desktop:settings.advancedSectionDesc")}
        >
          <Disclosure showLabel={t("desktop:settings.showAdvanced")} hideLabel={t("desktop:settings.hideAdvanced")}>
            {debugAvailable && (
              <SwitchRow
                label={t("desktop:settings.debugLogsLabel")}
                checked={debugOn}
                onCheckedChange={(checked) => {
                  setRecordingFlowDebugEnabled(checked);
                  setDebugOn(checked);
                }}
              />
            )}
            {lastTranscription && (
              <div className="settings-last-transcription">
                <p className="settings-note">{t("desktop:settings.lastTranscriptionTitle")}</p>
                <GrowingTextArea
                  aria-label={t("desktop:settings.lastTranscriptionTitle")}
                  className="zk-textarea settings-last-transcription-text"
                  readOnly
                  rows={4}
                  maxRows={12}
                  value={lastTranscription}
                />
              </div>
            )}
          </Disclosure>
        </NumberedSection>
      )}
    </div>
  );
}
