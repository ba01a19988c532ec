import type { ReactNode } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Button, Select } from "../../../kit";
import { IconButton, InlineField } from "../common/controls";
import { TrashIcon } from "../common/icons";
import {
  attachedDictionaries,
  type DictionaryChoice,
  type EditableProfile,
  languageChoice,
  movedDictionary,
  pasteChoice,
  withOverrides,
  withoutApp,
} from "./profileModel";

export interface ProfileDetailProps {
  profile: EditableProfile;
  dictionaries: DictionaryChoice[];
  taigiAllowed: boolean;
  onEditLocally: (patch: Partial<EditableProfile>) => void;
  onUpdate: (changed: EditableProfile) => void;
  onDelete: () => void;
  onOpenDialog: (dialog: "app" | "website" | "dictionary") => void;
}

const PASTE_VALUES = { "": null, on: true, off: false } as const;

export function ProfileDetail({
  profile,
  dictionaries,
  taigiAllowed,
  onEditLocally,
  onUpdate,
  onDelete,
  onOpenDialog,
}: ProfileDetailProps) {
  const { t } = useTranslation();
  const attached = attachedDictionaries(profile, dictionaries);
  const languageOptions = [
    { value: "", label: t("common:language.default") },
    { value: "auto", label: t("common:language.auto") },
    ...(taigiAllowed ? [{ value: "taigi", label: t("common:language.zhTaigi") }] : []),
  ];

  return (
    <div className="pg-detail">
      <div className="rp-head">
        <div className="rp-fields">
          <InlineField
            large
            label={t("desktop:rules.profileNameAriaLabel")}
            value={profile.name}
            onChange={(name) => onEditLocally({ name })}
            onLeave={() => onUpdate({ ...profile, name: profile.name.trim() || profile.name })}
          />
          <InlineField
            label={t("desktop:rules.profileDescriptionAriaLabel")}
            placeholder={t("desktop:rules.addDescriptionPlaceholder")}
            value={profile.description ?? ""}
            onChange={(description) => onEditLocally({ description })}
            onLeave={() => onUpdate({ ...profile, description: profile.description?.trim() || null })}
          />
        </div>
        {!profile.isDefault && (
          <IconButton label={t("desktop:rules.deleteProfileNamedLabel", { name: profile.name })} onClick={onDelete}>
            <TrashIcon />
          </IconButton>
        )}
      </div>

      <Section title={t("desktop:rules.appBundlesTitle")} note={t("desktop:rules.appBundlesPickNote")}>
        <Chips
          empty={t("desktop:rules.noAppBundles")}
          items={profile.appTriggers.map((trigger) => ({
            key: trigger.bundleId,
            text: trigger.appName,
            removeLabel: t("desktop:rules.removeAppBundleNamedLabel", { name: trigger.appName }),
            onRemove: () => onUpdate(withoutApp(profile, trigger.bundleId)),
          }))}
        />
        <Button kind="secondary" size="sm" onClick={() => onOpenDialog("app")}>
          {t("desktop:rules.addAppBundleDialogLabel")}
        </Button>
      </Section>

      <Section title={t("desktop:rules.websiteDomainsHeading")} note={t("desktop:rules.websiteDomainsAddNote")}>
        <Chips
          empty={t("desktop:rules.noWebsiteDomains")}
          items={profile.websiteDomains.map((domain) => ({
            key: domain,
            text: domain,
            removeLabel: t("desktop:rules.removeWebsiteDomainNamedLabel", { domain }),
            onRemove: () => onUpdate({ ...profile, websiteDomains: profile.websiteDomains.filter((item) => item !== domain) }),
          }))}
        />
        <Button kind="secondary" size="sm" onClick={() => onOpenDialog("website")}>
          {t("desktop:rules.addWebsiteDomainTitle")}
        </Button>
      </Section>

      <Section title={t("desktop:rules.dictionariesPriorityTitle")} note={t("desktop:rules.dictionariesPriorityNote")}>
        {attached.length === 0 ? (
          <p className="pg-note">{t("desktop:rules.noDictionariesAssigned")}</p>
        ) : (
          <ol className="rp-ranked">
            {attached.map((dictionary, index) => (
              <li key={dictionary.id}>
                <span className="rp-ranked-name">{`${index + 1}. ${dictionary.name}`}</span>
                <IconButton
                  tooltip={false}
                  label={t("desktop:rules.moveUpLabel", { name: dictionary.name })}
                  disabled={index === 0}
                  onClick={() => onUpdate(movedDictionary(profile, dictionary.id, -1))}
                >
                  ↑
                </IconButton>
                <IconButton
                  tooltip={false}
                  label={t("desktop:rules.moveDownLabel", { name: dictionary.name })}
                  disabled={index === attached.length - 1}
                  onClick={() => onUpdate(movedDictionary(profile, dictionary.id, 1))}
                >
                  ↓
                </IconButton>
                <IconButton
                  tooltip={false}
                  label={t("desktop:rules.removeDictionaryNamedLabel", { name: dictionary.name })}
                  onClick={() =>
                    onUpdate({ ...profile, dictionaryIds: profile.dictionaryIds.filter((id) => id !== dictionary.id) })
                  }
                >
                  ×
                </IconButton>
              </li>
            ))}
          </ol>
        )}
        <Button kind="secondary" size="sm" onClick={() => onOpenDialog("dictionary")}>
          {t("desktop:rules.attachDictionaryButton")}
        </Button>
      </Section>

      <Section title={t("desktop:rules.overridesTitle")}>
        <div className="rp-override">
          <span className="rp-override-label">{t("desktop:rules.languageOverride")}</span>
          <Select
            aria-label={t("desktop:rules.profileLanguageLabel")}
            value={languageChoice(profile.overrides?.language, taigiAllowed)}
            options={languageOptions}
            onValueChange={(value) => onUpdate(withOverrides(profile, { language: value || null }))}
          />
        </div>
        <div className="rp-override">
          <div>
            <div className="rp-override-label">{t("desktop:rules.pasteAfterTranscriptionOverride")}</div>
            <div className="rp-override-note">{t("desktop:rules.pasteOverrideNote")}</div>
          </div>
          <Select
            aria-label={t("desktop:rules.profilePasteLabel")}
            value={pasteChoice(profile.overrides?.pasteAfterTranscription)}
            options={[
              { value: "", label: t("desktop:rules.overrideDefault") },
              { value: "on", label: t("desktop:rules.overrideOn") },
              { value: "off", label: t("desktop:rules.overrideOff") },
            ]}
            onValueChange={(value) =>
              onUpdate(withOverrides(profile, { pasteAfterTranscription: PASTE_VALUES[value as keyof typeof PASTE_VALUES] }))
            }
          />
        </div>
      </Section>
    </div>
  );
}

function Section({ title, note, children }: { title: string; note?: string; children: ReactNode }) {
  return (
    <section className="rp-section" aria-label={title}>
      <h2 className="rp-section-title">{title}</h2>
      {note && <p className="rp-section-note">{note}</p>}
      {children}
    </section>
  );
}

interface Chip {
  key: string;
  text: string;
  removeLabel: string;
  onRemove: () => void;
}

function Chips({ items, empty }: { items: Chip[]; empty: string }) {
  if (items.length === 0) return <p className="pg-note">{empty}</p>;
  return (
    <ul className="pg-chips">
      {items.map((item) => (
        <li key={item.key} className="pg-chip">
          <span>{item.text}</span>
          <IconButton tooltip={false} label={item.removeLabel} onClick={item.onRemove}>
            ×
          </IconButton>
        </li>
      ))}
    </ul>
  );
}
