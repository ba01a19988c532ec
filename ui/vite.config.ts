import react from "@vitejs/plugin-react";
import { loadEnv } from "vite";
import { defineConfig } from "vitest/config";

import { eagerCommonJsFactories } from "./buildPlugins/eagerCommonJsFactories.ts";
import { BUILD_VARIABLES } from "./src/config/buildVariables.ts";
import packageJson from "./package.json" with { type: "json" };

// The pages run in Qt WebEngine 6.4, whose engine is Chromium 102.
export default defineConfig(({ mode }) => {
  // Only the named build variables reach the bundle, from .env files or the environment.
  const env = loadEnv(mode, process.cwd(), "");
  const vars = Object.fromEntries(
    BUILD_VARIABLES.filter((name) => env[name] !== undefined).map((name) => [name, env[name]]),
  );
  return {
    plugins: [react(), eagerCommonJsFactories()],
    clearScreen: false,
    define: {
      __ZARN_BUILD_ENV__: JSON.stringify({ mode, version: packageJson.version, vars }),
    },
    server: { port: 1420, strictPort: true },
    build: {
      target: "chrome102",
      outDir: "dist",
      emptyOutDir: true,
      // Every window loads the same page, which fetches only its own view's code (windowViews):
      // the main page parses nothing it does not paint. The engine preloads modules itself.
      modulePreload: { polyfill: false },
      chunkSizeWarningLimit: 2048,
    },
    test: {
      environment: "jsdom",
      setupFiles: ["./src/test/setup.ts"],
      include: ["src/**/*.test.{ts,tsx}", "buildPlugins/**/*.test.ts"],
      restoreMocks: true,
      unstubGlobals: true,
      // The page tests drive whole pages through many awaited steps: on a busy two-core machine
      // one took over 5 s, the default limit, without anything being wrong. A stuck test still
      // fails, later.
      testTimeout: 20_000,
    },
  };
});
