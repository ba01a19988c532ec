#pragma once
// "sqlite:<file>" names the database file <file> inside the application data folder.
#include <filesystem>
#include <string>

#include "framework/result.hpp"

namespace framework::services {

Result<std::filesystem::path> database_file(const std::filesystem::path& data_dir, const std::string& db);

}  // namespace framework::services
