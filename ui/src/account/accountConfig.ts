import { buildConfig } from "../config/buildConfig";

// The account service's origin as the build fixed it, without trailing slashes.
export function accountBaseUrl(): string {
  return buildConfig.apiBaseUrl.replace(/\/+$/, "");
}
