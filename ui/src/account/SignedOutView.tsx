import { type FormEvent, useState } from "react";

import { useTranslation } from "../i18n/useTranslation";
import { Button, Field, Input } from "../kit";
import { DragStrip } from "../mainWindow/DragStrip";
import { LoadingScreen } from "../mainWindow/LoadingScreen";
import { isValidCode, isValidEmail, keepDigits, normalizeEmail } from "./signInForm";
import { useAuth } from "./session";
import "./signedOut.css";

type Step = "email" | "code";

// The only screen a signed-out user sees: the e-mail step, then the one-time code step.
export function SignedOutView() {
  const { t } = useTranslation();
  const { isLoading, error, controller } = useAuth();
  const [step, setStep] = useState<Step>("email");
  const [typedEmail, setTypedEmail] = useState("");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [localError, setLocalError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  if (isLoading) return <LoadingScreen textKey="desktop:app.loadingSession" />;

  const clearMessages = () => {
    setLocalError(null);
    setNotice(null);
    controller.clearError();
  };

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const submitEmail = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    clearMessages();
    const address = normalizeEmail(typedEmail);
    if (!isValidEmail(address)) {
      setLocalError(t("desktop:auth.errorInvalidEmail"));
      return;
    }
    void run(async () => {
      if (await controller.requestOtp(address)) {
        setEmail(address);
        setStep("code");
      }
    });
  };

  const submitCode = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setLocalError(null);
    setNotice(null);
    if (!isValidCode(code)) {
      setLocalError(t("desktop:auth.errorCodeLength"));
      return;
    }
    void run(async () => {
      await controller.verifyOtp(email, code.trim());
    });
  };

  const useDifferentEmail = () => {
    setStep("email");
    setCode("");
    clearMessages();
  };

  const resend = () =>
    run(async () => {
      setLocalError(null);
      setNotice(null);
      if (await controller.requestOtp(email)) setNotice(t("desktop:auth.newCodeSentMessage"));
    });

  return (
    <div className="so-screen">
      <DragStrip />
      <div className="so-card">
        <h1 className="so-brand">{t("common:productName")}</h1>
        <p className="so-tagline">{t("desktop:app.tagline")}</p>
        {step === "email" ? (
          <form className="so-form" onSubmit={submitEmail} noValidate>
            <h2 className="so-heading">{t("desktop:auth.emailHeading")}</h2>
            <p className="so-text">{t("desktop:auth.emailSubhead")}</p>
            <Field label={t("desktop:auth.emailLabel")}>
              <Input
                type="email"
                autoFocus
                autoComplete="email"
                placeholder={t("desktop:auth.emailPlaceholder")}
                value={typedEmail}
                onChange={(event) => {
                  setTypedEmail(event.target.value);
                  clearMessages();
                }}
              />
            </Field>
            <Button type="submit" disabled={busy}>
              {busy ? t("desktop:auth.sendingButton") : t("desktop:auth.sendCodeButton")}
            </Button>
          </form>
        ) : (
          <form className="so-form" onSubmit={submitCode} noValidate>
            <h2 className="so-heading">{t("desktop:auth.codeHeading")}</h2>
            <p className="so-text">{t("desktop:auth.codeSubhead", { email })}</p>
            <Field label={t("desktop:auth.codeLabel")}>
              <Input
                type="text"
                inputMode="numeric"
                autoComplete="one-time-code"
                autoFocus
                maxLength={6}
                placeholder={t("desktop:auth.codePlaceholder")}
                value={code}
                onChange={(event) => {
                  setCode(keepDigits(event.target.value));
                  clearMessages();
                }}
              />
            </Field>
            <Button type="submit" disabled={busy}>
              {busy ? t("desktop:auth.verifyingButton") : t("desktop:auth.verifyButton")}
            </Button>
            <div className="so-links">
              <Button kind="ghost" size="sm" disabled={busy} onClick={useDifferentEmail}>
                {t("desktop:auth.useDifferentEmailLink")}
              </Button>
              <Button kind="ghost" size="sm" disabled={busy} onClick={() => void resend()}>
                {t("desktop:auth.resendCodeLink")}
              </Button>
            </div>
          </form>
        )}
        {localError && (
          <p className="so-message so-error" role="alert">
            {localError}
          </p>
        )}
        {notice && (
          <p className="so-message so-notice" role="status">
            {notice}
          </p>
        )}
        {error && (
          <p className="so-message so-error" role="alert">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}
