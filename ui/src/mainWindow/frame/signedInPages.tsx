// The signed-in frame's pages over the frame's one account data and the signed-in client.
// The settings page reads the rest of what it needs from the frame's SettingsPageProvider.
import { type AccountClient } from "../../account/client";
import { getRuntimeRecord } from "../../account/clientInfo";
import { historyStore } from "../../history/mainHistory";
import type { AccountData } from "../../profiles/accountData";
import { DictionariesPage } from "../pages/dictionaries/DictionariesPage";
import { HistoryPage } from "../pages/history/HistoryPage";
import { OverviewPage } from "../pages/overview/OverviewPage";
import { ProfilesPage } from "../pages/profiles/ProfilesPage";
import { ReferralPage } from "../pages/referral/ReferralPage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { TeamPage } from "../pages/team/TeamPage";
import type { PageTable } from "./pageTable";

const appVersion = async () => (await getRuntimeRecord()).version;

// The profiles page edits through this client: after every change it made, the account data
// reads the profiles again, so that the next dictation matches against what the user sees.
export function reloadingProfilesAfterChanges(client: AccountClient, accountData: Pick<AccountData, "reloadProfiles">): AccountClient {
  return {
    async request<T>(path: string, init?: RequestInit) {
      const answer = await client.request<T>(path, init);
      if ((init?.method ?? "GET").toUpperCase() !== "GET") void accountData.reloadProfiles();
      return answer;
    },
    upload: (path, form, options) => client.upload(path, form, options),
  };
}

export function signedInPageTable(client: AccountClient, accountData: AccountData): PageTable {
  const profilesClient = reloadingProfilesAfterChanges(client, accountData);
  const feedback = { client, appVersion };
  return {
    overview: () => <OverviewPage client={client} />,
    settings: SettingsPage,
    history: () => <HistoryPage history={historyStore} feedback={feedback} />,
    dictionary: () => <DictionariesPage dictionaries={accountData.dictionaries} />,
    "app-rules": () => <ProfilesPage client={profilesClient} voiceUsage={accountData.voiceUsage} />,
    referral: () => <ReferralPage client={client} />,
    team: () => <TeamPage client={client} />,
  };
}
