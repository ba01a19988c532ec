// What the program reports about itself ({version, target, arch}), asked once per page and
// shared by every caller; the web view's own strings fill in when the native side cannot.
import { buildEnv } from "../config/buildEnv";
import { classifyPlatform } from "../platform";
import { type DesktopRuntimeInfo, commands } from "./commands";
import { app } from "./services";

export function classifyArch(text: string): string {
  const lower = text.toLowerCase();
  if (lower.includes("aarch64") || lower.includes("arm64")) return "aarch64";
  return "x86_64";
}

function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

async function readRuntimeInfo(): Promise<DesktopRuntimeInfo> {
  try {
    const answer = await commands.getDesktopRuntimeInfo();
    return {
      version: nonBlank(answer.version) ?? buildEnv.version,
      target: classifyPlatform({ platform: String(answer.target ?? "") }),
      arch: classifyArch(String(answer.arch ?? "")),
    };
  } catch {
    let version = buildEnv.version;
    try {
      version = nonBlank(await app.version()) ?? version;
    } catch {
      // The build's version stands in.
    }
    const userAgent = typeof navigator === "undefined" ? "" : navigator.userAgent;
    const platform = typeof navigator === "undefined" ? "" : navigator.platform;
    return {
      version,
      target: classifyPlatform({ platform, userAgent }),
      arch: classifyArch(`${platform} ${userAgent}`),
    };
  }
}

let cached: Promise<DesktopRuntimeInfo> | null = null;

export function desktopRuntimeInfo(): Promise<DesktopRuntimeInfo> {
  cached ??= readRuntimeInfo();
  return cached;
}
