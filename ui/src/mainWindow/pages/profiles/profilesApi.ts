// The account-service calls of the profiles page.
import { z } from "zod";

import type { AccountClient } from "../../../account/client";
import { DICTIONARIES_PATH } from "../../../profiles/dictionaries";
import { POWER_PROFILES_PATH } from "../../../profiles/powerProfileCache";
import {
  type DetectedApp,
  type DictionaryChoice,
  type EditableProfile,
  editableProfileSchema,
  newProfileBody,
  profileBody,
} from "./profileModel";

export const DETECTED_APPS_PATH = "/api/v1/detected-apps";

const dictionaryChoices = z.array(z.object({ id: z.number().int().positive(), name: z.string() }));
const detectedApps = z.array(z.object({ appName: z.string(), bundleId: z.string() }));

const profilePath = (id: number) => `${POWER_PROFILES_PATH}/${id}`;
const json = (method: string, body: unknown): RequestInit => ({ method, body: JSON.stringify(body) });

export interface ProfilesApi {
  loadAll(): Promise<{ profiles: EditableProfile[]; dictionaries: DictionaryChoice[]; detectedApps: DetectedApp[] }>;
  create(name: string, description: string, sortOrder: number): Promise<EditableProfile>;
  update(profile: EditableProfile): Promise<EditableProfile>;
  remove(id: number): Promise<void>;
}

export function createProfilesApi(client: AccountClient): ProfilesApi {
  return {
    async loadAll() {
      const [profiles, dictionaries, detected] = await Promise.all([
        client.request(POWER_PROFILES_PATH),
        client.request(DICTIONARIES_PATH),
        client.request(DETECTED_APPS_PATH),
      ]);
      return {
        profiles: z.array(editableProfileSchema).parse(profiles),
        dictionaries: dictionaryChoices.parse(dictionaries),
        detectedApps: detectedApps.parse(detected),
      };
    },
    async create(name, description, sortOrder) {
      return editableProfileSchema.parse(
        await client.request(POWER_PROFILES_PATH, json("POST", newProfileBody(name, description, sortOrder))),
      );
    },
    async update(profile) {
      return editableProfileSchema.parse(await client.request(profilePath(profile.id), json("PUT", profileBody(profile))));
    },
    async remove(id) {
      await client.request(profilePath(id), { method: "DELETE" });
    },
  };
}
