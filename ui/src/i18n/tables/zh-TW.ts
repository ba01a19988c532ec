import api from "../locales/zh-TW/api.json";
import common from "../locales/zh-TW/common.json";
import desktop from "../locales/zh-TW/desktop.json";
import web from "../locales/zh-TW/web.json";

export const tables = { common, desktop, web, api };
