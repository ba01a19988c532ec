#include "tray.hpp"

#include <fmt/format.h>

#include "framework/image.hpp"
#include "framework/tray_config.hpp"
#include "tray_icons/tray_icon_images.hpp"

namespace app_lib::tray {

namespace {

using framework::make_error;
using framework::Result;

// A constant of the program, not read from the configuration.
constexpr const char* kProductName = "ZARN Voice";

std::span<const uint8_t> picture_for(TrayStatus status) {
    return status == TrayStatus::Idle ? idle_tray_icon_png() : busy_tray_icon_png();
}

}  // namespace

std::string tray_tooltip(TrayStatus status) {
    switch (status) {
        case TrayStatus::Idle: return fmt::format("{} is idle", kProductName);
        case TrayStatus::Recording: return fmt::format("{} is recording", kProductName);
        case TrayStatus::Transcribing: return fmt::format("{} is transcribing", kProductName);
    }
    return {};
}

Result<void> setup_tray(const framework::ApplicationHandle& app) {
    if (!app.tray_by_id(kTrayId)) {
        framework::TrayConfig config;
        config.id = kTrayId;
        config.menu = {{"open-window", fmt::format("Open {}", kProductName)}, {"quit", "Quit"}};
        // The product mark first; the status icon follows at once below.
        config.icon = app.config().default_window_icon;
        config.tooltip = tray_tooltip(TrayStatus::Idle);
        config.menu_on_left_click = true;
        config.on_menu_event = [](framework::ApplicationHandle handle, const std::string& id) {
            handle_tray_menu_event(handle, id);
        };
        auto created = app.create_tray(config);
        if (!created) return created.error();
    }
    return set_tray_status(app, TrayStatus::Idle);
}

Result<void> set_tray_status(const framework::ApplicationHandle& app, TrayStatus status) {
    auto tray = app.tray_by_id(kTrayId);
    if (!tray) return make_error("Tray icon is not initialized");
    // Decoded afresh each time: the status changes only a few times per dictation.
    auto icon = framework::decode_png(picture_for(status));
    if (!icon) return icon.error();
    if (auto set = tray->set_icon(*icon); !set) return set;
    return tray->set_tooltip(tray_tooltip(status));
}

void handle_tray_menu_event(const framework::ApplicationHandle& app, const std::string& id) {
    if (id == "quit") {
        quit_application(app);
    } else if (id == "open-window") {
        auto actions = app.state<TrayActions>();
        if (actions && actions->show_main_window) actions->show_main_window(app);
    }
}

void quit_application(const framework::ApplicationHandle& app) {
    auto actions = app.state<TrayActions>();
    if (actions && actions->cancel_active_recording) actions->cancel_active_recording(app);
    app.exit(0);
}

}  // namespace app_lib::tray
