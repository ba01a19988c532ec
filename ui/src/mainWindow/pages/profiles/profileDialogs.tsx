// The four dialogs of the profiles page. A dialog whose action failed stays open.
import { type FormEvent, useState } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Button, Field, Input, Modal } from "../../../kit";
import { normalizeWebsiteDomain } from "../../../profiles/websiteDomain";
import { PickDialog } from "../common/controls";
import { type DetectedApp, type DictionaryChoice, PROFILE_FIELD_LIMITS } from "./profileModel";

interface DialogProps {
  open: boolean;
  onClose: () => void;
}

export function CreateProfileDialog({
  open,
  onClose,
  onCreate,
}: DialogProps & { onCreate: (name: string, description: string) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [nameError, setNameError] = useState<string | null>(null);

  function close() {
    setName("");
    setDescription("");
    setNameError(null);
    onClose();
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) {
      setNameError(t("desktop:rules.profileNameRequiredError"));
      return;
    }
    if (await onCreate(trimmed, description.trim())) close();
  }

  return (
    <Modal
      open={open}
      onClose={close}
      title={t("desktop:rules.createProfileDialogLabel")}
      subtitle={t("desktop:rules.createProfileSubtitle")}
      closeLabel={t("common:dismiss")}
    >
      <form className="pg-dialog-form" onSubmit={(event) => void submit(event)} noValidate>
        <Field label={t("desktop:rules.profileNameAriaLabel")} error={nameError}>
          <Input
            maxLength={PROFILE_FIELD_LIMITS.name}
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setNameError(null);
            }}
          />
        </Field>
        <Field label={t("desktop:rules.profileDescriptionAriaLabel")}>
          <Input maxLength={PROFILE_FIELD_LIMITS.description} value={description} onChange={(event) => setDescription(event.target.value)} />
        </Field>
        <Button type="submit" className="pg-wide">
          {t("desktop:rules.createProfileConfirmLabel")}
        </Button>
      </form>
    </Modal>
  );
}

export function AddAppDialog({ open, onClose, apps, onPick }: DialogProps & { apps: DetectedApp[]; onPick: (app: DetectedApp) => void }) {
  const { t } = useTranslation();
  return (
    <PickDialog
      open={open}
      onClose={onClose}
      title={t("desktop:rules.addAppBundleDialogLabel")}
      subtitle={t("desktop:rules.appBundlesPickNote")}
      empty={t("desktop:rules.emptyDetectedApps")}
      choices={apps.map((app) => ({
        key: app.bundleId,
        label: t("desktop:rules.selectAppBundleNamedLabel", { bundleId: app.bundleId }),
        content: (
          <>
            <span>{app.appName}</span>
            <span className="pg-list-sub">{app.bundleId}</span>
          </>
        ),
      }))}
      onPick={(bundleId) => {
        const app = apps.find((item) => item.bundleId === bundleId);
        if (app) onPick(app);
      }}
    />
  );
}

export function AddWebsiteDialog({
  open,
  onClose,
  existing,
  onAdd,
}: DialogProps & { existing: string[]; onAdd: (host: string) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);

  function close() {
    setText("");
    setError(null);
    onClose();
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    const host = normalizeWebsiteDomain(text);
    if (!host) {
      setError(t("desktop:rules.invalidWebsiteDomainError"));
      return;
    }
    // Already there: nothing to send.
    if (existing.includes(host) || (await onAdd(host))) close();
  }

  return (
    <Modal
      open={open}
      onClose={close}
      title={t("desktop:rules.addWebsiteDomainTitle")}
      subtitle={t("desktop:rules.addWebsiteDomainSubtitle")}
      closeLabel={t("common:dismiss")}
    >
      <form className="pg-dialog-form" onSubmit={(event) => void submit(event)} noValidate>
        <Field label={t("desktop:rules.websiteDomainInputLabel")} error={error}>
          <Input
            placeholder={t("desktop:rules.websiteDomainInputPlaceholder")}
            value={text}
            onChange={(event) => {
              setText(event.target.value);
              setError(null);
            }}
          />
        </Field>
        <Button type="submit" className="pg-wide">
          {t("desktop:rules.confirmAddWebsiteDomain")}
        </Button>
      </form>
    </Modal>
  );
}

export function AttachDictionaryDialog({
  open,
  onClose,
  dictionaries,
  onPick,
}: DialogProps & { dictionaries: DictionaryChoice[]; onPick: (id: number) => void }) {
  const { t } = useTranslation();
  return (
    <PickDialog
      open={open}
      onClose={onClose}
      title={t("desktop:rules.addDictionaryDialogLabel")}
      subtitle={t("desktop:rules.attachDictionarySubtitle")}
      empty={t("desktop:rules.emptyAvailableDictionaries")}
      choices={dictionaries.map((dictionary) => ({
        key: String(dictionary.id),
        label: t("desktop:rules.selectDictionaryNamedLabel", { name: dictionary.name }),
        content: dictionary.name,
      }))}
      onPick={(key) => onPick(Number(key))}
    />
  );
}
