// The "referral" page: the user's invite link and referral figures. A failed load shows the
// not-available text; nothing here shows an error of its own.
import { useCallback, useEffect, useRef, useState } from "react";

import { webPages } from "../../../config/webOrigin";
import { useTranslation } from "../../../i18n/useTranslation";
import { Button, PageHeader } from "../../../kit";
import { invoke } from "../../../native/bridge";
import type { AccountClient } from "../../../account/client";
import { onFirstUse } from "../../../i18n/onFirstUse";
import { useCountUp } from "../common/useCountUp";
import { REFERRAL_PATH, type ReferralSummary, readReferralSummary, shareLink } from "./referralSummary";
import "../common/pages.css";
import "./referral.css";

export const COPIED_LABEL_MS = 1_200;

export interface ReferralPageProps {
  client: AccountClient;
  // The web site's addresses; a build without a usable origin throws.
  moreInfoUrl?: () => string;
  referralLink?: (code: string) => string;
}

const groupedUs = onFirstUse(() => new Intl.NumberFormat("en-US"));

// The referral figures count up from 0 whenever they arrive.
const REFERRAL_COUNT_UP = { durationMs: 1_100, fromZero: true };

export function ReferralPage({ client, moreInfoUrl = () => webPages.referral(), referralLink = webPages.referralLink }: ReferralPageProps) {
  const { t } = useTranslation();
  const [summary, setSummary] = useState<ReferralSummary | null>(null);
  const [loading, setLoading] = useState(true);
  const loadCount = useRef(0);

  const load = useCallback(async () => {
    const mine = ++loadCount.current;
    setLoading(true);
    try {
      const answer = readReferralSummary(await client.request(REFERRAL_PATH));
      if (mine === loadCount.current) setSummary(answer);
    } catch (error) {
      if (mine === loadCount.current) {
        console.warn("Referral probe failed", error);
        setSummary(null);
      }
    } finally {
      if (mine === loadCount.current) setLoading(false);
    }
  }, [client]);

  useEffect(() => {
    void load();
    // An answer after the page closed is not the newest any more.
    return () => {
      loadCount.current++;
    };
  }, [load]);

  if (loading && !summary) return <p className="pg-note">{t("web:common.loading")}</p>;
  if (!summary || !summary.enabled || !summary.code) return <p className="pg-note">{t("web:referral.disabledNote")}</p>;
  return <ReferralContent summary={summary} moreInfoUrl={moreInfoUrl} link={shareLink(summary, referralLink)} />;
}

function ReferralContent({ summary, moreInfoUrl, link }: { summary: ReferralSummary; moreInfoUrl: () => string; link: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const referred = useCountUp(summary.referredCount, REFERRAL_COUNT_UP);
  const qualified = useCountUp(summary.qualifiedCount, REFERRAL_COUNT_UP);
  const earned = useCountUp(summary.totalEarnedTwd, REFERRAL_COUNT_UP);
  let moreUrl: string | null = null;
  try {
    moreUrl = moreInfoUrl();
  } catch (error) {
    console.warn("referral: no web site address for the referral page", error);
  }

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  function copyLink() {
    navigator.clipboard.writeText(link).catch((error: unknown) => console.warn("Referral link copy failed", error));
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_LABEL_MS);
  }

  return (
    <div className="rf-page">
      <PageHeader title={t("web:referral.pageTitle")} subtitle={t("web:referral.pageLead")} />
      <section className="rf-hero">
        <p className="rf-eyebrow">{t("web:referral.heroEyebrow")}</p>
        <h2 className="rf-headline">{t("web:referral.heroHeadline")}</h2>
        <p className="rf-sub">{t("web:referral.heroSub")}</p>
        <div className="rf-journey" aria-hidden="true">
          <div className="rf-track">
            <span className="rf-node" />
            <span className="rf-node" />
            <span className="rf-node rf-node-last" />
            <span className="rf-lane">
              <span className="rf-token" />
            </span>
          </div>
        </div>
        <ol className="rf-steps">
          <li>{t("web:referral.journeyShare")}</li>
          <li>{t("web:referral.journeyFriend")}</li>
          <li>{t("web:referral.journeyReward")}</li>
        </ol>
        <div className="rf-share">
          <input className="zk-input" readOnly value={link} aria-label={t("web:referral.copyLink")} />
          <Button onClick={copyLink}>{copied ? t("web:referral.copyLinkDone") : t("web:referral.copyLink")}</Button>
        </div>
        {moreUrl && (
          <a
            className="rf-more"
            href={moreUrl}
            onClick={(event) => {
              event.preventDefault();
              invoke("open_external_url", { url: moreUrl }).catch((error: unknown) =>
                console.warn("referral: failed to open the public referral page", error),
              );
            }}
          >
            {t("web:referral.moreLink")}
          </a>
        )}
      </section>
      <section>
        <h2 className="rf-stats-heading">{t("web:referral.statsHeading")}</h2>
        <div className="rf-stats">
          <Figure label={t("web:referral.statReferred")} value={groupedUs().format(referred)} />
          <Figure label={t("web:referral.statCompleted")} value={groupedUs().format(qualified)} />
          <Figure label={t("web:referral.statEarned")} value={t("web:referral.earnedAmount", { amount: String(Math.round(earned)) })} />
        </div>
      </section>
    </div>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="rf-figure">
      <div className="rf-figure-value">{value}</div>
      <div className="rf-figure-label">{label}</div>
    </div>
  );
}
