#pragma once
// A store's file: one JSON object. Reading tells a missing file (none) from a broken one
// (an error, so that nobody overwrites it unknowingly); writing replaces the file at once
// through a temporary file and a rename, so a crash never leaves half a file.
#include <filesystem>
#include <optional>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace framework::services {

Result<std::optional<Json>> read_store_file(const std::filesystem::path& path);
// Creates the missing folders.
Result<void> write_store_file(const std::filesystem::path& path, const Json& entries);

}  // namespace framework::services
