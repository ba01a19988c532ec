import { useTranslation } from "../../i18n/useTranslation";
import { Button, Input } from "../../kit";
import { SUGGESTED_TERMS, TERM_MAX_LENGTH, type WizardAction } from "../wizardRules";
import { StepHeader } from "./parts";

export function DictionaryStep({
  terms,
  termInput,
  dispatch,
}: {
  terms: string[];
  termInput: string;
  dispatch: (action: WizardAction) => void;
}) {
  const { t } = useTranslation();
  const placeholder = t("desktop:wizard.dictInputPlaceholder");
  return (
    <>
      <StepHeader
        eyebrow={t("desktop:wizard.dictEyebrow")}
        title={t("desktop:wizard.dictTitle")}
        lead={t("desktop:wizard.dictLead")}
      />
      <div className="wz-term-entry">
        <Input
          value={termInput}
          maxLength={TERM_MAX_LENGTH}
          placeholder={placeholder}
          aria-label={placeholder}
          onChange={(event) => dispatch({ type: "termInput", value: event.target.value })}
          onKeyDown={(event) => {
            if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
            event.preventDefault();
            dispatch({ type: "addInputTerm" });
          }}
        />
        <Button kind="secondary" aria-label={t("desktop:wizard.dictAddButton")} onClick={() => dispatch({ type: "addInputTerm" })}>
          ＋
        </Button>
      </div>
      <ul className="wz-chips">
        {terms.map((term) => (
          <li key={term} className="wz-chip">
            <span>{term}</span>
            <button
              type="button"
              aria-label={t("desktop:wizard.dictRemoveLabel", { term })}
              onClick={() => dispatch({ type: "removeTerm", term })}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
      <p className="wz-suggest">
        <span>{t("desktop:wizard.dictSuggestLabel")}</span>
        {SUGGESTED_TERMS.map((term) => (
          <Button key={term} kind="ghost" size="sm" onClick={() => dispatch({ type: "addTerm", term })}>
            {term}
          </Button>
        ))}
      </p>
    </>
  );
}
