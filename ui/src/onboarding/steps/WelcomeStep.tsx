import { useTranslation } from "../../i18n/useTranslation";
import { currentPlatform } from "../../platform";
import { useTypedText } from "../useTypedText";
import { KeyCap, StepHeader, Wave } from "./parts";

const EYEBROW_KEYS = {
  windows: "desktop:wizard.welcomeEyebrowWindows",
  linux: "desktop:wizard.welcomeEyebrowLinux",
  darwin: "desktop:wizard.welcomeEyebrow",
} as const;

export function WelcomeStep({ keyName, reducedMotion }: { keyName: string; reducedMotion: boolean }) {
  const { t } = useTranslation();
  const appName = t("common:productName");
  const sentence = t("desktop:wizard.welcomeDemoSentence");
  const typed = useTypedText(sentence, { delayMs: 650, intervalMs: 46, reducedMotion });
  const points = [1, 2, 3] as const;
  return (
    <>
      <StepHeader
        eyebrow={t(EYEBROW_KEYS[currentPlatform()], { appName })}
        title={t("desktop:wizard.welcomeTitle")}
        lead={t("desktop:wizard.welcomeLead", { key: keyName })}
      />
      <div className="wz-card wz-welcome-demo">
        {/* The wave stands for the speaking that the typed sentence turns into, so it moves only
            while the sentence is typed: a loop left running would repaint the window for as long
            as it stays on this step (measured: a core's worth of the program's time and 8 MiB
            more memory, under a software renderer). */}
        <Wave bars={7} live={!reducedMotion && typed.length < sentence.length} />
        <p className="wz-typed">
          {typed}
          {typed.length < sentence.length && <span className="wz-caret" aria-hidden="true" />}
        </p>
        <p className="wz-caption">
          <KeyCap>{keyName}</KeyCap> {t("desktop:wizard.welcomeDemoCaption", { key: keyName })}
        </p>
      </div>
      <ul className="wz-trio">
        {points.map((point) => (
          <li key={point}>
            <strong>{t(`desktop:wizard.welcomeTrio${point}Title`)}</strong>
            <span>{t(`desktop:wizard.welcomeTrio${point}Body`)}</span>
          </li>
        ))}
      </ul>
    </>
  );
}
