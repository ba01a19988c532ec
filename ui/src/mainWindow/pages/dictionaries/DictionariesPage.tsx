// The "dictionary" page: the user's custom dictionaries. Their state lives in the shell's
// dictionary store (it outlives page switches); the page shows it, refuses duplicate terms
// and full dictionaries before anything is sent, and shows service failures nowhere itself
// (the shell's main alert does).
import { useState, useSyncExternalStore } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Button, Input, PageHeader, useConfirm } from "../../../kit";
import type { DictionaryStore } from "../../../profiles/dictionaries";
import { checkNewTerm, DICTIONARY_LIMITS } from "../../../profiles/dictionaryLimits";
import { TrashIcon } from "../common/icons";
import { IconButton, InlineField, PageAlert, SelectableList } from "../common/controls";
import { CreateDictionaryDialog } from "./CreateDictionaryDialog";
import "../common/pages.css";
import "./dictionaries.css";

export interface DictionariesPageProps {
  dictionaries: DictionaryStore;
}

export function DictionariesPage({ dictionaries: store }: DictionariesPageProps) {
  const { t } = useTranslation();
  const confirm = useConfirm();
  const { dictionaries, selected, selectedId, newTerm } = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const [localError, setLocalError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);

  function addTerm() {
    if (!selected) return;
    const term = newTerm.trim();
    if (!term) return;
    const refusal = checkNewTerm(
      term,
      selected.entries.map((entry) => entry.term),
    );
    if (refusal) {
      setLocalError(t(refusal.key, refusal.values));
      return;
    }
    setLocalError(null);
    void store.addDictionaryTerm();
  }

  async function deleteSelected() {
    if (!selected) return;
    const confirmed = await confirm({
      title: t("desktop:dictionary.deleteConfirmHeading"),
      message: t("desktop:dictionary.deleteConfirmDetail", { name: selected.name, count: selected.entries.length }),
      confirmText: t("desktop:dictionary.deleteConfirmAction"),
      cancelText: t("common:cancel"),
    });
    if (confirmed) void store.deleteDictionary(selected.id);
  }

  return (
    <div className="dp-page">
      <PageHeader
        title={t("desktop:dictionary.title")}
        subtitle={t("desktop:dictionary.subtitle")}
        actions={
          <Button
            size="sm"
            className="pg-header-action"
            onClick={() => {
              setLocalError(null);
              setCreating(true);
            }}
          >
            {t("desktop:dictionary.newButton")}
          </Button>
        }
      />
      {dictionaries.length === 0 ? (
        <p className="pg-note">{t("desktop:dictionary.noDictionaries")}</p>
      ) : (
        <div className="pg-columns">
          <SelectableList
            items={dictionaries.map((summary) => ({
              id: summary.id,
              name: summary.name,
              sub: t("desktop:dictionary.entryCountSubLabel", { count: summary.entryCount }),
            }))}
            selectedId={selectedId}
            onSelect={(id) => {
              setLocalError(null);
              void store.selectDictionary(id);
            }}
          />
          {selected && (
            <div className="pg-detail">
              <div className="dp-head">
                <div className="dp-fields">
                  <InlineField
                    large
                    label={t("desktop:dictionary.nameLabel")}
                    value={selected.name}
                    onChange={(name) => store.editSelected({ name })}
                    onLeave={() => void store.saveDictionary()}
                  />
                  <InlineField
                    label={t("desktop:dictionary.descriptionLabel")}
                    placeholder={t("desktop:dictionary.addDescriptionPlaceholder")}
                    value={selected.description}
                    onChange={(description) => store.editSelected({ description })}
                    onLeave={() => void store.saveDictionary()}
                  />
                </div>
                <IconButton label={t("desktop:dictionary.deleteDialogLabel")} onClick={() => void deleteSelected()}>
                  <TrashIcon />
                </IconButton>
              </div>
              <hr className="dp-rule" />
              <h2 className="dp-terms-title">{t("desktop:dictionary.entryCountLabel", { count: selected.entries.length })}</h2>
              <div className="dp-term-row">
                <Input
                  aria-label={t("desktop:dictionary.entryTermAriaLabel")}
                  placeholder={t("desktop:dictionary.entryTermExamplePlaceholder")}
                  maxLength={DICTIONARY_LIMITS.termLength}
                  value={newTerm}
                  onChange={(event) => {
                    setLocalError(null);
                    store.setNewTerm(event.target.value);
                  }}
                  onKeyDown={(event) => {
                    if (event.key !== "Enter") return;
                    event.preventDefault();
                    addTerm();
                  }}
                />
                <Button kind="secondary" aria-label={t("desktop:dictionary.addEntryAriaLabel")} onClick={addTerm}>
                  ＋
                </Button>
              </div>
              <PageAlert text={localError} />
              {selected.entries.length === 0 ? (
                <p className="pg-note">{t("desktop:dictionary.emptyState")}</p>
              ) : (
                <ul className="pg-chips">
                  {selected.entries.map((entry) => (
                    <li key={entry.id} className="pg-chip">
                      <span>{entry.term}</span>
                      <IconButton
                        tooltip={false}
                        label={t("desktop:dictionary.removeTermLabel", { term: entry.term })}
                        onClick={() => void store.deleteDictionaryTerm(entry.id)}
                      >
                        ×
                      </IconButton>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </div>
      )}
      <CreateDictionaryDialog
        open={creating}
        onClose={() => setCreating(false)}
        onCreate={(name, description) => {
          setCreating(false);
          void store.createDictionary(name, description);
        }}
      />
    </div>
  );
}
