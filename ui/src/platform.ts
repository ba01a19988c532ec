// Which desktop the page runs on, read from the web view's own platform and user-agent
// strings. Every platform but macOS takes the Windows behaviour: key names, no
// accessibility permission, the right Control key as the default trigger.
export type DesktopPlatform = "darwin" | "windows" | "linux";

interface PlatformStrings {
  platform?: string;
  userAgent?: string;
}

export function classifyPlatform({ platform = "", userAgent = "" }: PlatformStrings): DesktopPlatform {
  const name = platform.toLowerCase();
  if (["darwin", "windows", "linux"].includes(name)) return name as DesktopPlatform;
  if (name.includes("mac")) return "darwin";
  if (name.includes("win")) return "windows";
  if (name.includes("linux")) return "linux";
  const agent = userAgent.toLowerCase();
  if (agent.includes("mac os")) return "darwin";
  if (agent.includes("windows")) return "windows";
  if (agent.includes("linux")) return "linux";
  return "darwin";
}

export function currentPlatform(): DesktopPlatform {
  if (typeof navigator === "undefined") return "darwin";
  return classifyPlatform({ platform: navigator.platform, userAgent: navigator.userAgent });
}

export function takesWindowsBranch(platform: DesktopPlatform = currentPlatform()): boolean {
  return platform !== "darwin";
}
