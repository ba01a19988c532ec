// Where the system keeps a permission, for the desktops that have such a place. Linux has no
// settings page for the microphone permission (every program may record), so no place is
// named there, although the page otherwise takes the Windows behaviour on Linux.
import type { DesktopPlatform } from "./platform";

export function microphonePlaceHintKey(platform: DesktopPlatform): string | null {
  if (platform === "windows") return "desktop:permissions.microphoneHintWindows";
  if (platform === "darwin") return "desktop:permissions.microphoneHint";
  return null;
}
