// The build variables as Vite captured them when the UI was built (see vite.config.ts).
import type { BuildVariable } from "./buildVariables";

export interface BuildEnv {
  mode: string;
  version: string;
  vars: Partial<Record<BuildVariable, string>>;
}

declare const __ZARN_BUILD_ENV__: BuildEnv;

export const buildEnv: BuildEnv = __ZARN_BUILD_ENV__;

export function isProductionBuild(env: BuildEnv = buildEnv): boolean {
  return env.mode === "production";
}
