import { describe, expect, it } from "vitest";

import type { BuildEnv } from "./buildEnv";
import { resolveBuildConfig } from "./buildConfig";
import { isLocalHost } from "./localHost";
import { resolveWebOrigin, webPages } from "./webOrigin";

function env(mode: string, vars: BuildEnv["vars"] = {}): BuildEnv {
  return { mode, version: "1.3.3", vars };
}

const productionVars = { API_BASE_URL: "https://api.zarnvoice.com/", ZARN_WEB_DOMAIN: "zarnvoice.com" };

describe("local hosts", () => {
  it.each([
    ["localhost", true],
    ["LOCALHOST.", true],
    ["app.localhost", true],
    ["0.0.0.0", true],
    ["[::]", true],
    ["[::1]", true],
    ["::1", true],
    ["127.0.0.1", true],
    ["127.255.1.20", true],
    ["[::ffff:7f00:1]", true],
    ["[::ffff:7fff:ffff]", true],
    ["[::ffff:0:0]", true],
    ["127.0.0", false],
    ["127.0.0.1.2", false],
    ["127.0.0.1234", false],
    ["128.0.0.1", false],
    ["[::ffff:8000:1]", false],
    ["[::ffff:a00:1]", false],
    ["localhost.example.com", false],
    ["api.zarnvoice.com", false],
  ])("%s is local: %s", (host, local) => {
    expect(isLocalHost(host)).toBe(local);
  });
});

describe("build configuration", () => {
  it("takes development defaults outside production", () => {
    const config = resolveBuildConfig(env("development"));
    expect(config.apiBaseUrl).toBe("http://127.0.0.1:13388");
    expect(config.voiceRelayUrl).toBe("ws://127.0.0.1:13399");
    expect(config.crashReports).toMatchObject({
      enabled: false,
      environment: "development",
      release: "desktop@1.3.3",
      tracesSampleRate: 0,
    });
  });

  it("trims trailing slashes of the account-service origin and blank relay addresses", () => {
    const config = resolveBuildConfig(env("production", { ...productionVars, VOICE_RELAY_URL: "  " }));
    expect(config.apiBaseUrl).toBe("https://api.zarnvoice.com");
    expect(config.voiceRelayUrl).toBe("ws://127.0.0.1:13399");
  });

  it.each([
    [{}, "API_BASE_URL is required in production builds"],
    [{ API_BASE_URL: "api.zarnvoice.com" }, "API_BASE_URL is not a valid absolute URL: api.zarnvoice.com"],
    [
      { API_BASE_URL: "http://[::1]:13388" },
      "API_BASE_URL points to a local address in a production build: http://[::1]:13388",
    ],
    [{ API_BASE_URL: "http://api.zarnvoice.com" }, "API_BASE_URL must use https in a production build: http://api.zarnvoice.com"],
    [
      { ...productionVars, CRASH_REPORT_TRACES_SAMPLE_RATE: "1.5" },
      "CRASH_REPORT_TRACES_SAMPLE_RATE must be a number between 0 and 1",
    ],
    [
      { ...productionVars, CRASH_REPORT_ERROR_REPLAY_SAMPLE_RATE: "half" },
      "CRASH_REPORT_ERROR_REPLAY_SAMPLE_RATE must be a number between 0 and 1",
    ],
  ])("a production build with %j stops: %s", (vars, message) => {
    expect(() => resolveBuildConfig(env("production", vars))).toThrow(message);
  });

  it("lets a production build use a local account service when explicitly allowed", () => {
    const vars = { API_BASE_URL: "http://127.0.0.1:13388", ZARN_DESKTOP_ALLOW_LOCAL_API_IN_BUILD: " Yes " };
    expect(resolveBuildConfig(env("production", vars)).apiBaseUrl).toBe("http://127.0.0.1:13388");
  });

  it("enables crash reports in production or when switched on, never without an address", () => {
    const address = { CRASH_REPORT_ADDRESS: "https://key@reports.example.test/1" };
    expect(resolveBuildConfig(env("production", { ...productionVars, ...address })).crashReports.enabled).toBe(true);
    expect(resolveBuildConfig(env("production", productionVars)).crashReports.enabled).toBe(false);
    expect(resolveBuildConfig(env("development", address)).crashReports.enabled).toBe(false);
    const switchedOn = { ...address, CRASH_REPORT_ENABLED: "on", CRASH_REPORT_SESSION_REPLAY_SAMPLE_RATE: "0.25" };
    expect(resolveBuildConfig(env("development", switchedOn)).crashReports).toMatchObject({
      enabled: true,
      sessionReplaySampleRate: 0.25,
    });
  });
});

describe("web origin", () => {
  it.each([
    // [mode, variables, origin]
    ["development", { API_BASE_URL: "https://api-example.test:8443" }, "https://example.test:8443"],
    ["development", { API_BASE_URL: "https://api.example.test/" }, "https://example.test"],
    ["development", { API_BASE_URL: "https://apis.example.test" }, "https://apis.example.test"],
    ["development", {}, "http://127.0.0.1:5426"],
    ["production", productionVars, "https://zarnvoice.com"],
    ["production", { ...productionVars, API_BASE_URL: "https://api-staging.zarnvoice.com" }, "https://staging.zarnvoice.com"],
    ["production", { ...productionVars, WEB_BASE_URL: "https://www.zarnvoice.com//" }, "https://www.zarnvoice.com"],
  ])("%s build with %j: %s", (mode, vars, origin) => {
    expect(resolveWebOrigin(env(mode, vars))).toBe(origin);
  });

  it.each([
    ["zarnvoice.com.evil.test", 'Cannot derive the web origin from the API host "api.zarnvoice.com.evil.test": set WEB_BASE_URL'],
    ["notzarnvoice.com", 'Cannot derive the web origin from the API host "api.notzarnvoice.com": set WEB_BASE_URL'],
  ])("a production API host outside the web domain (%s) cannot derive it", (domain, message) => {
    const vars = { API_BASE_URL: `https://api.${domain}`, ZARN_WEB_DOMAIN: "zarnvoice.com" };
    expect(() => resolveWebOrigin(env("production", vars))).toThrow(message);
  });

  it.each([
    ["zarnvoice.com", "WEB_BASE_URL is not a valid absolute URL: zarnvoice.com"],
    ["ftp://zarnvoice.com", "WEB_BASE_URL must use http or https: ftp://zarnvoice.com"],
    ["https://zarnvoice.com/app", "not a bare origin"],
    ["https://zarnvoice.com/?a=1", "not a bare origin"],
    ["https://zarnvoice.com/#top", "not a bare origin"],
    ["https://user:pw@zarnvoice.com", "not a bare origin"],
    ["http://localhost:5426", "WEB_BASE_URL points to a local address in a production build: http://localhost:5426"],
  ])("WEB_BASE_URL %s is refused", (value, message) => {
    const expected = message === "not a bare origin" ? /must be a bare origin without path/ : message;
    expect(() => resolveWebOrigin(env("production", { ...productionVars, WEB_BASE_URL: value }))).toThrow(expected);
  });

  it("builds the pages the desktop opens", () => {
    const production = env("production", productionVars);
    expect(webPages.team(production)).toBe("https://zarnvoice.com/app/account/team");
    expect(webPages.contact(production)).toBe("https://zarnvoice.com/contact");
    expect(webPages.referral(production)).toBe("https://zarnvoice.com/referral");
    expect(webPages.referralLink("A B&C", production)).toBe("https://zarnvoice.com/?ref=A%20B%26C");
  });
});
