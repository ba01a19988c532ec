#include "context/application_context.hpp"

#include <memory>
#include <utility>

#include "context/default_window_icon.hpp"
#include "context/updater_settings.hpp"
#include "context/window_permissions.hpp"

namespace app_lib::context {
namespace {

framework::WindowConfig main_window() {
    framework::WindowConfig window;
    window.label = kMainWindow;
    window.url = "index.html";
    window.title = kProductName;
    window.width = 950;
    window.height = 700;
    // The smallest window every page's narrow layout is checked to fit; below it the stacked
    // sidebar would leave too little of the window to the page.
    window.min_width = 480;
    window.min_height = 480;
    window.background_color = framework::Rgba{255, 255, 255, 255};
    // The dictation controller lives in this page; its timers must keep full rate while the
    // window sits hidden in the tray.
    window.background_throttling = false;
    return window;
}

framework::PackageInfo package_info() {
    return framework::PackageInfo{
        .name = kProductName,
        .version = framework::SemanticVersion{.major = 1, .minor = 3, .patch = 3},
        .description = "ZARN Voice \u2014 Cross-platform voice-to-text",
        .package_name = "zarn-voice",
        .authors = {"ZARN"},
    };
}

}  // namespace

framework::AppConfig build_application_context(WebAssetSet assets) {
    framework::AppConfig config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;
    config.windows = {main_window()};
    config.updater = updater_settings();
    config.package = package_info();
    config.permissions = build_window_permissions();
    config.assets = std::make_shared<const WebAssetSet>(std::move(assets));
    config.default_window_icon = default_window_icon();
    return config;
}

}  // namespace app_lib::context
