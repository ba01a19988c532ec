import { useTranslation } from "../../i18n/useTranslation";
import { CheckIcon, KeyCap, StepHeader } from "./parts";

export function DoneStep({ keyName }: { keyName: string }) {
  const { t } = useTranslation();
  return (
    <>
      <span className="wz-done-check">
        <CheckIcon />
      </span>
      <StepHeader
        eyebrow={t("desktop:wizard.doneEyebrow")}
        title={t("desktop:wizard.doneTitle")}
        lead={t("desktop:wizard.doneLead")}
      />
      <ul className="wz-recap">
        <li>
          <span className="wz-recap-label">{t("desktop:wizard.doneRecapHotkeyLabel")}</span>
          <KeyCap>{keyName}</KeyCap>
          <span>{t("desktop:wizard.doneRecapHotkeyValue")}</span>
        </li>
        <li>
          <span className="wz-recap-label">{t("desktop:wizard.doneRecapCancelLabel")}</span>
          <KeyCap>ESC</KeyCap>
          <span>{t("desktop:wizard.doneRecapCancelValue")}</span>
        </li>
        <li>
          <span className="wz-recap-label">{t("desktop:wizard.doneRecapDictLabel")}</span>
          <span>{t("desktop:wizard.doneRecapDictValue")}</span>
        </li>
      </ul>
    </>
  );
}
