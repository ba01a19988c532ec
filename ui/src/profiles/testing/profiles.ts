// Builds a valid power profile for tests; each test states only the fields it is about.
import { type PowerProfile, powerProfileSchema } from "../powerProfile";

export function profile(fields: Partial<PowerProfile> & { id: number }): PowerProfile {
  return powerProfileSchema.parse({ name: `Profile ${fields.id}`, isEnabled: true, isDefault: false, ...fields });
}

export function appTrigger(bundleId: string) {
  return { appName: bundleId, bundleId, sortOrder: 0 };
}
