// The "app-rules" page (shown as "Profiles"): the editor of the user's power profiles. Every
// edit is sent at once as the whole profile; the profile shown afterwards is the service's.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";

import { useTranslation } from "../../../i18n/useTranslation";
import { Button, PageHeader, useConfirm } from "../../../kit";
import { type AccountClient, failureText } from "../../../profiles/accountClient";
import type { Readable } from "../../../profiles/snapshotStore";
import { taigiVoiceEnabled, type VoiceUsageState } from "../../../profiles/voiceUsage";
import { PageAlert, SelectableList } from "../common/controls";
import { useMounted } from "../common/useMounted";
import { ProfileDetail } from "./ProfileDetail";
import { AddAppDialog, AddWebsiteDialog, AttachDictionaryDialog, CreateProfileDialog } from "./profileDialogs";
import {
  type DetectedApp,
  type DictionaryChoice,
  type EditableProfile,
  nextSortOrder,
  offeredApps,
  withApp,
  offeredDictionaries,
  sortProfiles,
} from "./profileModel";
import { createProfilesApi } from "./profilesApi";
import "../common/pages.css";
import "./profiles.css";

export interface ProfilesPageProps {
  client: AccountClient;
  voiceUsage: Readable<VoiceUsageState>;
}

type OpenDialog = "create" | "app" | "website" | "dictionary" | null;

export function ProfilesPage({ client, voiceUsage }: ProfilesPageProps) {
  const { t } = useTranslation();
  const confirm = useConfirm();
  const api = useMemo(() => createProfilesApi(client), [client]);
  const taigiAllowed = taigiVoiceEnabled(useSyncExternalStore(voiceUsage.subscribe, voiceUsage.getSnapshot).record);
  const [loaded, setLoaded] = useState(false);
  const [profiles, setProfiles] = useState<EditableProfile[]>([]);
  const [dictionaries, setDictionaries] = useState<DictionaryChoice[]>([]);
  const [detectedApps, setDetectedApps] = useState<DetectedApp[]>([]);
  const [pageError, setPageError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const mounted = useMounted();

  // After a failed update the reload must not wipe the update's error.
  const load = useCallback(
    async ({ keepError = false } = {}) => {
      try {
        const all = await api.loadAll();
        if (!mounted.current) return;
        const sorted = sortProfiles(all.profiles);
        setProfiles(sorted);
        setDictionaries(all.dictionaries);
        setDetectedApps(all.detectedApps);
        setSelectedId((current) =>
          sorted.some((profile) => profile.id === current) ? current : (sorted[0]?.id ?? null),
        );
        if (!keepError) setPageError(null);
      } catch (error) {
        if (mounted.current) setPageError(failureText(error, t("desktop:rules.loadProfilesError")));
      } finally {
        if (mounted.current) setLoaded(true);
      }
    },
    [api, t, mounted],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const selected = profiles.find((profile) => profile.id === selectedId) ?? null;

  async function update(changed: EditableProfile): Promise<boolean> {
    try {
      const stored = await api.update(changed);
      if (!mounted.current) return true;
      setProfiles((shown) => sortProfiles(shown.map((profile) => (profile.id === stored.id ? stored : profile))));
      setSelectedId(stored.id);
      setPageError(null);
      return true;
    } catch (error) {
      if (!mounted.current) return false;
      setPageError(failureText(error, t("desktop:rules.updateProfileError")));
      await load({ keepError: true });
      return false;
    }
  }

  // Typing changes the shown profile only; leaving the field sends it.
  function editLocally(patch: Partial<EditableProfile>) {
    if (!selected) return;
    setProfiles((shown) => shown.map((profile) => (profile.id === selected.id ? { ...profile, ...patch } : profile)));
  }

  async function create(name: string, description: string): Promise<boolean> {
    try {
      const created = await api.create(name, description, nextSortOrder(profiles));
      setProfiles((shown) => sortProfiles([...shown, created]));
      setSelectedId(created.id);
      setPageError(null);
      return true;
    } catch (error) {
      setPageError(failureText(error, t("desktop:rules.createProfileError")));
      return false;
    }
  }

  async function remove(profile: EditableProfile) {
    const confirmed = await confirm({
      title: t("desktop:rules.deleteProfileDialogTitle"),
      message: t("desktop:rules.deleteProfileDialogDescription", { name: profile.name }),
      confirmText: t("desktop:rules.deleteProfileConfirmButton"),
      cancelText: t("desktop:rules.deleteProfileCancelButton"),
    });
    if (!confirmed) return;
    try {
      await api.remove(profile.id);
    } catch (error) {
      setPageError(failureText(error, t("desktop:rules.deleteProfileError")));
      return;
    }
    const remaining = profiles.filter((item) => item.id !== profile.id);
    setProfiles(remaining);
    setSelectedId((current) => (current === profile.id ? (remaining[0]?.id ?? null) : current));
    setPageError(null);
  }

  // Closes the dialog when the change was stored; a failed one stays open.
  const updateAndClose = async (changed: EditableProfile) => {
    if (await update(changed)) setDialog(null);
  };

  function content() {
    if (!loaded) return null;
    if (profiles.length === 0) return <p className="pg-note">{t("desktop:rules.emptyProfiles")}</p>;
    return (
      <div className="pg-columns">
        <SelectableList
          items={profiles.map((profile) => ({
            id: profile.id,
            name: (
              <>
                {profile.name}
                {profile.isDefault && <span className="pg-tag">{t("desktop:rules.defaultBadge")}</span>}
              </>
            ),
          }))}
          selectedId={selectedId}
          onSelect={setSelectedId}
        />
        {selected ? (
          <ProfileDetail
            profile={selected}
            dictionaries={dictionaries}
            taigiAllowed={taigiAllowed}
            onEditLocally={editLocally}
            onUpdate={(changed) => void update(changed)}
            onDelete={() => void remove(selected)}
            onOpenDialog={setDialog}
          />
        ) : (
          <p className="pg-note">{t("desktop:rules.emptyDetailPane")}</p>
        )}
      </div>
    );
  }

  return (
    <div className="rp-page">
      <PageHeader
        title={t("desktop:rules.appProfilesTitle")}
        subtitle={t("desktop:rules.appProfilesSubtitle")}
        actions={
          <Button size="sm" className="pg-header-action" onClick={() => setDialog("create")}>
            {t("desktop:rules.newProfileButton")}
          </Button>
        }
      />
      {content()}
      <PageAlert text={pageError} />
      <CreateProfileDialog open={dialog === "create"} onClose={() => setDialog(null)} onCreate={create} />
      {selected && (
        <>
          <AddAppDialog
            open={dialog === "app"}
            onClose={() => setDialog(null)}
            apps={offeredApps(detectedApps, profiles)}
            onPick={(app) => void updateAndClose(withApp(selected, app))}
          />
          <AddWebsiteDialog
            open={dialog === "website"}
            onClose={() => setDialog(null)}
            existing={selected.websiteDomains}
            onAdd={(host) => update({ ...selected, websiteDomains: [...selected.websiteDomains, host] })}
          />
          <AttachDictionaryDialog
            open={dialog === "dictionary"}
            onClose={() => setDialog(null)}
            dictionaries={offeredDictionaries(selected, dictionaries)}
            onPick={(id) => void updateAndClose({ ...selected, dictionaryIds: [...selected.dictionaryIds, id] })}
          />
        </>
      )}
    </div>
  );
}
