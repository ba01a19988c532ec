import enApi from "./locales/en/api.json";
import enCommon from "./locales/en/common.json";
import enDesktop from "./locales/en/desktop.json";
import enWeb from "./locales/en/web.json";
import zhApi from "./locales/zh-TW/api.json";
import zhCommon from "./locales/zh-TW/common.json";
import zhDesktop from "./locales/zh-TW/desktop.json";
import zhWeb from "./locales/zh-TW/web.json";

export const NAMESPACES = ["common", "desktop", "web", "api"] as const;
export type Namespace = (typeof NAMESPACES)[number];

export const resources = {
  en: { common: enCommon, desktop: enDesktop, web: enWeb, api: enApi },
  "zh-TW": { common: zhCommon, desktop: zhDesktop, web: zhWeb, api: zhApi },
} as const;
