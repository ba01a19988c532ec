import { tables as en } from "./tables/en";
import { tables as zhTW } from "./tables/zh-TW";

// Both languages at once, for tests that render without loading texts.
export const resources = { en, "zh-TW": zhTW } as const;
