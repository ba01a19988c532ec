#pragma once
#include "context/web_asset_set.hpp"
#include "framework/app_config.hpp"

namespace app_lib::context {

inline constexpr const char* kProductName = "ZARN Voice";
inline constexpr const char* kVersion = "1.3.3";
inline constexpr const char* kIdentifier = "com.zarn.voice";

// The fixed configuration the application starts with: identity, package information, the
// main window, the update feed, the window permissions, the web UI and the default window
// icon. Every value is a constant of the build.
framework::AppConfig build_application_context(WebAssetSet assets);

}  // namespace app_lib::context
