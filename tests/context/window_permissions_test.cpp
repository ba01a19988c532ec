#include "context/window_permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace app_lib::context {
namespace {

const std::vector<std::string> kAllWindows = {"main", "recording-overlay", "escape-cancel-notification",
                                              "transcription-notification", "permission-restart-notification"};

struct PermissionCase {
    std::string command;
    std::vector<std::string> allowed;  // every other window is refused
};

const PermissionCase kCases[] = {
    {"plugin:sql|select", {"main"}},
    {"plugin:sql|execute", {"main"}},
    {"plugin:sql|load", {"main"}},
    {"plugin:store|get", {"main"}},
    {"plugin:store|set", {"main"}},
    {"plugin:updater|download_and_install", {"main"}},
    {"plugin:app|version", {"main"}},
    {"plugin:window|set_size", {"main"}},
    {"plugin:window|start_dragging", {"main"}},
    {"plugin:process|exit", {"main"}},
    {"plugin:event|emit", {"main"}},
    {"plugin:event|listen", kAllWindows},
    {"plugin:event|unlisten", kAllWindows},
    {"plugin:process|restart", {"main", "permission-restart-notification"}},
    // Services no page may reach: the native half uses them itself.
    {"plugin:global-shortcut|register", {}},
    {"plugin:clipboard|write_text", {}},
    {"plugin:clipboard|read_text", {}},
    {"plugin:autostart|enable", {}},
    {"plugin:autostart|is_enabled", {}},
    {"plugin:log|log", {}},
    {"plugin:notification|notify", {}},
    // Not granted although the window service has them.
    {"plugin:window|close", {}},
    {"plugin:window|set_position", {}},
    // Exact names only: no prefix or case folding.
    {"plugin:sql|Select", {}},
    {"plugin:sql|select ", {}},
    {"sql|select", {}},
};

TEST(WindowPermissions, GrantsEachCommandToExactlyItsWindows) {
    const framework::PermissionTable table = build_window_permissions();
    for (const PermissionCase& c : kCases) {
        for (const std::string& window : kAllWindows) {
            const bool expected = std::find(c.allowed.begin(), c.allowed.end(), window) != c.allowed.end();
            EXPECT_EQ(table.allows(c.command, window), expected) << c.command << " from " << window;
        }
        EXPECT_FALSE(table.allows(c.command, "settings")) << c.command << " from an unknown window";
    }
}

TEST(WindowPermissions, HoldsTheHundredAndFourteenServiceCommands) {
    const framework::PermissionTable table = build_window_permissions();
    EXPECT_EQ(table.command_count(), 114u);
    for (const std::string& command : table.commands()) {
        EXPECT_TRUE(command.starts_with("plugin:")) << command;
        EXPECT_NE(command.find('|'), std::string::npos) << command;
        // Everything granted anywhere is granted to the main window.
        EXPECT_TRUE(table.allows(command, "main")) << command;
    }
}

TEST(WindowPermissions, SmallWindowsGetOnlyEventsAndTheRestartButton) {
    const framework::PermissionTable table = build_window_permissions();
    for (const std::string& window : kAllWindows) {
        if (window == "main") continue;
        std::vector<std::string> granted;
        for (const std::string& command : table.commands()) {
            if (table.allows(command, window)) granted.push_back(command);
        }
        std::vector<std::string> expected = {"plugin:event|listen", "plugin:event|unlisten"};
        if (window == "permission-restart-notification") expected.push_back("plugin:process|restart");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(granted, expected) << window;
    }
}

}  // namespace
}  // namespace app_lib::context
