// Power profiles: per-application settings that the account service keeps. Every list read
// from the service or from the cache goes through this schema.
import { z } from "zod";

const appTriggerSchema = z.object({
  appName: z.string(),
  bundleId: z.string(),
  sortOrder: z.number().int().min(0).default(0),
});

const overridesSchema = z.object({
  language: z.string().nullable().default(null),
  pasteAfterTranscription: z.boolean().nullable().default(null),
  // Kept so that saving a profile does not lose it; no dictation applies it.
  enhancementMode: z.enum(["faithful", "formatted"]).nullable().default(null),
});

export const powerProfileSchema = z.object({
  id: z.number().int().positive(),
  sortOrder: z.number().int().min(0).default(0),
  name: z.string(),
  description: z.string().nullable().default(null),
  isEnabled: z.boolean(),
  isDefault: z.boolean(),
  appTriggers: z.array(appTriggerSchema).default([]),
  websiteDomains: z.array(z.string()).default([]),
  dictionaryIds: z.array(z.number().int().positive()).default([]),
  overrides: overridesSchema.optional(),
});

export const powerProfileListSchema = z.array(powerProfileSchema);

export type PowerProfile = z.infer<typeof powerProfileSchema>;
export type PowerProfileOverrides = z.infer<typeof overridesSchema>;
export type AppTrigger = z.infer<typeof appTriggerSchema>;

// Throws with the first offending field, so that a fetch failure says what was wrong.
export function parsePowerProfiles(candidate: unknown): PowerProfile[] {
  const result = powerProfileListSchema.safeParse(candidate);
  if (result.success) return result.data;
  const issue = result.error.issues[0];
  const field = issue?.path.join(".") || "list";
  throw new Error(`Invalid power profiles: ${field}: ${issue?.message ?? "invalid value"}`);
}

// The order in which profiles compete: `sortOrder` ascending, then `id` ascending.
export function comparePowerProfiles(a: PowerProfile, b: PowerProfile): number {
  return a.sortOrder - b.sortOrder || a.id - b.id;
}
