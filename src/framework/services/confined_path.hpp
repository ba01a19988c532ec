#pragma once
// Files that pages name (store files, databases) live inside one folder. A page's name is a
// relative path without ".." and is resolved inside that folder; anything else is refused,
// so no page can read or replace a file elsewhere.
#include <filesystem>
#include <string_view>

#include "framework/result.hpp"

namespace framework::services {

Result<std::filesystem::path> confined_path(const std::filesystem::path& root, std::string_view relative);

}  // namespace framework::services
