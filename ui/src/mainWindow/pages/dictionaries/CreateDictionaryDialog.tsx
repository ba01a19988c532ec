import { type FormEvent, useState } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Button, Field, Input, Modal } from "../../../kit";
import { DICTIONARY_LIMITS } from "../../../profiles/dictionaryLimits";

export interface CreateDictionaryDialogProps {
  open: boolean;
  onClose: () => void;
  // Called with the trimmed fields; the dialog does not wait for the creation.
  onCreate: (name: string, description: string) => void;
}

export function CreateDictionaryDialog({ open, onClose, onCreate }: CreateDictionaryDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [nameError, setNameError] = useState<string | null>(null);

  function empty() {
    setName("");
    setDescription("");
    setNameError(null);
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    const trimmedName = name.trim();
    if (!trimmedName) {
      setNameError(t("desktop:dictionary.nameRequired"));
      return;
    }
    empty();
    onCreate(trimmedName, description.trim());
  }

  return (
    <Modal
      open={open}
      onClose={() => {
        empty();
        onClose();
      }}
      title={t("desktop:dictionary.createTitle")}
      subtitle={t("desktop:dictionary.createDescription")}
      closeLabel={t("common:dismiss")}
    >
      <form className="pg-dialog-form" onSubmit={submit} noValidate>
        <Field label={t("desktop:dictionary.nameLabel")} error={nameError}>
          <Input
            maxLength={DICTIONARY_LIMITS.nameLength}
            placeholder={t("desktop:dictionary.createNamePlaceholder")}
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setNameError(null);
            }}
          />
        </Field>
        <Field label={t("desktop:dictionary.newDescriptionLabelOptional")}>
          <Input
            maxLength={DICTIONARY_LIMITS.descriptionLength}
            placeholder={t("desktop:dictionary.createDescriptionPlaceholder")}
            value={description}
            onChange={(event) => setDescription(event.target.value)}
          />
        </Field>
        <Button type="submit" className="pg-wide">
          {t("desktop:dictionary.createConfirmButton")}
        </Button>
      </form>
    </Modal>
  );
}
