import api from "../locales/en/api.json";
import common from "../locales/en/common.json";
import desktop from "../locales/en/desktop.json";
import web from "../locales/en/web.json";

export const tables = { common, desktop, web, api };
