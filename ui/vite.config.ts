import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The pages run in Qt WebEngine 6.4, whose engine is Chromium 102.
export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    target: "chrome102",
    outDir: "dist",
    emptyOutDir: true,
    // One module for the whole UI: every window loads the same page.
    modulePreload: false,
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});
