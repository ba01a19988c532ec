// The `Client-Info` header names this program to the service: "desktop/<target>-<arch>/<version>".
// Worked out once per page from the runtime information the native side reports.
import type { DesktopRuntimeInfo } from "../native/commands";
import { desktopRuntimeInfo } from "../native/runtimeInfo";

export function getRuntimeRecord(): Promise<DesktopRuntimeInfo> {
  return desktopRuntimeInfo();
}

export function formatClientInfo({ target, arch, version }: DesktopRuntimeInfo): string {
  return `desktop/${target}-${arch}/${version}`;
}

let cached: Promise<string> | null = null;

export function getClientInfoHeader(): Promise<string> {
  cached ??= getRuntimeRecord().then(formatClientInfo);
  return cached;
}
