import { useEffect, useState } from "react";

import { activeContext } from "../../../account/activeContext";
import type { AccountClient } from "../../../account/client";
import { mainClient } from "../../../account/clients";
import { useTranslation } from "../../../i18n/useTranslation";
import { PageHeader } from "../../../kit";
import { createOverviewLoader, type OverviewState } from "./overviewLoader";
import {
  dailyBars,
  groupThousands,
  milestoneFill,
  milestoneIcon,
  milestoneMeta,
  type Milestone,
  type MilestoneIcon,
  type OverviewPeriod,
  type OverviewRecord,
  PERIODS,
  savedTime,
  savedWorkdays,
  streakDots,
  weekOverWeekDelta,
} from "./overviewModel";
import { useCountUp } from "../common/useCountUp";
import "./overview.css";

// Usage statistics by period. Loads when shown, when the period changes and when the
// organisation context changes.
// The figures count on from what was shown, as a period switch changes them.
const OVERVIEW_COUNT_UP = { durationMs: 700 };

export function OverviewPage({ client = mainClient }: { client?: AccountClient }) {
  const { t } = useTranslation();
  const [period, setPeriod] = useState<OverviewPeriod>("all");
  const [state, setState] = useState<OverviewState>({ record: null, loading: false, failed: false });
  const [loader] = useState(() => createOverviewLoader(client, setState));

  useEffect(() => {
    void loader.load(period);
    return activeContext.subscribe(() => void loader.load(period));
  }, [loader, period]);

  if (!state.record) {
    return (
      <div className="ov-page">
        <PageHeader title={t("desktop:overview.title")} />
        {state.failed ? (
          <p className="ov-alert" role="alert">
            {t("desktop:overview.loadFailed")}
          </p>
        ) : (
          <p className="ov-muted">{t("desktop:overview.loading")}</p>
        )}
      </div>
    );
  }
  return <OverviewContent record={state.record} period={period} onPeriod={setPeriod} />;
}

function Subtitle({ streak }: { streak: number }) {
  const { t, i18n } = useTranslation();
  const date = new Intl.DateTimeFormat(i18n.language, { year: "numeric", month: "long", day: "numeric", weekday: "long" }).format(
    new Date(),
  );
  return <>{streak > 0 ? `${date} · ${t("desktop:overview.subtitleStreak", { days: streak })}` : date}</>;
}

function OverviewContent({ record, period, onPeriod }: { record: OverviewRecord; period: OverviewPeriod; onPeriod: (period: OverviewPeriod) => void }) {
  const { t } = useTranslation();
  const saved = savedTime(record.savedMinutes);
  const hours = useCountUp(saved.hours, OVERVIEW_COUNT_UP);
  const minutes = useCountUp(saved.minutes, OVERVIEW_COUNT_UP);
  const totalChars = useCountUp(record.totalChars, OVERVIEW_COUNT_UP);
  const speed = useCountUp(record.avgCharsPerMin, OVERVIEW_COUNT_UP);
  const sessions = useCountUp(record.sessions, OVERVIEW_COUNT_UP);
  const workdays = savedWorkdays(record.savedMinutes);

  return (
    <div className="ov-page">
      <PageHeader title={t("desktop:overview.title")} subtitle={<Subtitle streak={record.streak.current} />} />

      <section className="ov-hero">
        <div className="ov-hero-top">
          <span className="ov-eyebrow">{t("desktop:overview.eyebrow")}</span>
          <div className="ov-periods" role="group" aria-label={t("desktop:overview.periodGroupLabel")}>
            {PERIODS.map((option) => (
              <button
                key={option}
                type="button"
                className="ov-period"
                aria-pressed={option === period}
                onClick={() => onPeriod(option)}
              >
                {t(`desktop:overview.period.${option}`)}
              </button>
            ))}
          </div>
        </div>
        <p className="ov-saved" data-testid="overview-saved">
          <span className="ov-saved-number">{hours}</span>
          <span className="ov-saved-unit">{t("desktop:overview.unitHour")}</span>
          <span className="ov-saved-number">{minutes}</span>
          <span className="ov-saved-unit">{t("desktop:overview.unitMinute")}</span>
        </p>
        <ul className="ov-hero-list">
          {workdays !== null && (
            <li>
              {t("desktop:overview.heroSavedLabel")} <strong>{t("desktop:overview.workdays", { days: workdays })}</strong>
            </li>
          )}
          <li>
            {t("desktop:overview.heroPerSessionLabel")} <strong>{record.avgCharsPerSession}</strong> {t("desktop:overview.charUnit")}
          </li>
        </ul>
      </section>

      <section className="ov-section">
        <div className="ov-section-head">
          <h2 className="ov-section-title">{t("desktop:overview.kpiSectionTitle")}</h2>
          <span className="ov-muted">{t(`desktop:overview.note.${period}`)}</span>
        </div>
        <div className="ov-cards">
          <div className="ov-card">
            <div className="ov-card-title">{t("desktop:overview.kpiCharsTitle")}</div>
            <div className="ov-card-value" data-testid="overview-total-chars">{groupThousands(totalChars)}</div>
            <div className="ov-muted">{t("desktop:overview.kpiCharsSub")}</div>
          </div>
          <div className="ov-card">
            <div className="ov-card-title">{t("desktop:overview.kpiSpeedTitle")}</div>
            <div className="ov-card-value">
              {speed} <span className="ov-card-unit">{t("desktop:overview.kpiSpeedUnit")}</span>
            </div>
            <div className="ov-muted">
              {t("desktop:overview.kpiSpeedSubLabel")} <strong>{record.speedMultiple}</strong>×
            </div>
          </div>
          <div className="ov-card">
            <div className="ov-card-title">{t("desktop:overview.kpiSessionsTitle")}</div>
            <div className="ov-card-value" data-testid="overview-sessions">{groupThousands(sessions)}</div>
            <div className="ov-muted">{t("desktop:overview.kpiSessionsSub")}</div>
          </div>
        </div>
      </section>

      <Rhythm record={record} />
      <Milestones milestones={record.milestones} />
    </div>
  );
}

function Rhythm({ record }: { record: OverviewRecord }) {
  const { t } = useTranslation();
  const delta = weekOverWeekDelta(record.dailyMinutes);
  const bars = dailyBars(record.dailyMinutes);
  return (
    <section className="ov-section">
      <div className="ov-section-head">
        <h2 className="ov-section-title">{t("desktop:overview.rhythmTitle")}</h2>
        <span className="ov-muted">{t("desktop:overview.rhythmNote")}</span>
      </div>
      <div className="ov-rhythm">
        <div className="ov-chart">
          <div className="ov-chart-head">
            <span>{t("desktop:overview.rhythmDailyLabel")}</span>
            {delta && <span className="ov-muted">{t("desktop:overview.rhythmDelta", { delta })}</span>}
          </div>
          <div className="ov-bars">
            {bars.map((bar, index) => (
              <div
                key={index}
                className="ov-bar"
                data-today={index === bars.length - 1 || undefined}
                style={{ height: `${bar.heightPercent}%` }}
                title={String(bar.value)}
              />
            ))}
          </div>
          <div className="ov-axis">
            <span>{t("desktop:overview.rhythmAxisStart")}</span>
            <span>{t("desktop:overview.rhythmAxisEnd")}</span>
          </div>
        </div>
        <div className="ov-streak">
          <div className="ov-streak-number">{record.streak.current}</div>
          <div>{t("desktop:overview.streakLabel")}</div>
          <div className="ov-muted">{t("desktop:overview.streakBest", { days: record.streak.best })}</div>
          <div className="ov-dots">
            {streakDots(record.dailyMinutes).map((on, index) => (
              <span key={index} className="ov-dot" data-on={on || undefined} />
            ))}
          </div>
        </div>
      </div>
    </section>
  );
}

const ICON_PATHS: Record<MilestoneIcon, string> = {
  check: "M4 10.5l4 4 8-9",
  clock: "M10 3a7 7 0 1 0 0 14a7 7 0 1 0 0-14M10 6v4l3 2",
  text: "M4 5h12M4 9h12M4 13h8",
  rising: "M3 15l5-5 3 3 6-7M13 6h4v4",
};

function Milestones({ milestones }: { milestones: Milestone[] }) {
  const { t } = useTranslation();
  const earned = milestones.filter((milestone) => milestone.state === "earned").length;
  return (
    <section className="ov-section">
      <div className="ov-section-head">
        <h2 className="ov-section-title">{t("desktop:overview.milestonesTitle")}</h2>
        <span className="ov-muted">{t("desktop:overview.milestonesProgress", { earned, total: milestones.length })}</span>
      </div>
      <div className="ov-milestones">
        {milestones.map((milestone) => {
          const meta = milestoneMeta(milestone);
          return (
            <div key={milestone.id} className="ov-milestone" data-state={milestone.state}>
              <svg className="ov-milestone-icon" viewBox="0 0 20 20" aria-hidden="true">
                <path d={ICON_PATHS[milestoneIcon(milestone.id)]} />
              </svg>
              <div className="ov-milestone-name">{t(`desktop:overview.milestone.${milestone.id}`, { defaultValue: milestone.id })}</div>
              <div className="ov-muted">{t(meta.key, meta.values)}</div>
              {milestone.state === "progress" && (
                <div className="ov-progress">
                  <div className="ov-progress-fill" style={{ width: `${milestoneFill(milestone)}%` }} />
                </div>
              )}
            </div>
          );
        })}
      </div>
    </section>
  );
}
