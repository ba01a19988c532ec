#pragma once
#include <filesystem>
#include <string>

#include "result.hpp"

namespace framework {

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share); "unknown path" without either.
Result<std::filesystem::path> user_data_dir();
// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
Result<std::filesystem::path> user_config_dir();
// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
Result<std::filesystem::path> user_cache_dir();

// <data>/<identifier>, and its "logs" folder.
Result<std::filesystem::path> app_data_dir(const std::string& identifier);
Result<std::filesystem::path> app_log_dir(const std::string& identifier);

}  // namespace framework
