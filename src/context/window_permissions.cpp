#include "context/window_permissions.hpp"

#include <initializer_list>
#include <set>
#include <string>

namespace app_lib::context {
namespace {

struct ServiceCommands {
    const char* service;
    std::initializer_list<const char*> commands;
};

// Everything the main window may call. It is the framework's default sets of the core
// services, plus what the pages need beyond them: window resizing and dragging for the
// onboarding, SQL execute for the history, the store, the updater and process control.
const ServiceCommands kMainWindowCommands[] = {
    {"app", {"bundle_type", "identifier", "name", "version", "register_listener", "remove_listener",
             "framework_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_window_menu",
              "set_checked", "set_enabled", "set_icon", "set_text", "text", "set_as_help_menu_for_nsapp",
              "set_as_windows_menu_for_nsapp"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                "inner_size", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "theme", "title", "internal_toggle_maximize", "set_size",
                "start_dragging"}},
    {"process", {"exit", "restart"}},
    {"sql", {"close", "execute", "load", "select"}},
    {"store", {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
               "reset", "save", "set", "values"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
};

std::string bridge_name(const char* service, const char* command) {
    return std::string("plugin:") + service + "|" + command;
}

}  // namespace

framework::PermissionTable build_window_permissions() {
    framework::PermissionTable table;
    for (const ServiceCommands& group : kMainWindowCommands) {
        for (const char* command : group.commands) table.grant(bridge_name(group.service, command), {kMainWindow});
    }

    // The small windows only render what the native side pushes: they listen to events, and
    // the permission-restart notification's button restarts the application.
    const std::set<std::string> small_windows = {kRecordingOverlayWindow, kEscapeCancelNotificationWindow,
                                                 kTranscriptionNotificationWindow,
                                                 kPermissionRestartNotificationWindow};
    table.grant(bridge_name("event", "listen"), small_windows);
    table.grant(bridge_name("event", "unlisten"), small_windows);
    table.grant(bridge_name("process", "restart"), {kPermissionRestartNotificationWindow});

    // No page gets the autostart, clipboard, global-shortcut, log or notification services:
    // the native half uses them itself behind the application's own commands.
    return table;
}

}  // namespace app_lib::context
