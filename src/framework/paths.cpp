/*
 * Works out per-user folders from the environment on each call; the paths are only computed, and
 * nothing is created on disk.
 */
#include "paths.hpp"

#include <cstdlib>

namespace framework {

namespace {

// With the variable unset, empty or relative and HOME=/home/u, the fallback ".config" gives
// /home/u/.config. HOME must be absolute too, or the answer is an error.
Result<std::filesystem::path> xdg_dir(const char* variable, const char* home_fallback) {
    // XDG: a relative value is invalid and must be ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return std::filesystem::path(value);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / home_fallback;
    return make_error("unknown path");
}

}  // namespace

Result<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> app_data_dir(const std::string& identifier) {
    auto base = user_data_dir();
    if (!base) return base.error();
    return *base / identifier;
}

// Builds on app_data_dir, so identifier "demo" may give /home/u/.local/share/demo/logs.
Result<std::filesystem::path> app_log_dir(const std::string& identifier) {
    auto base = app_data_dir(identifier);
    if (!base) return base.error();
    return *base / "logs";
}

}  // namespace framework
