#pragma once
// A store's file: one JSON object, plain or sealed (see seal_key.hpp). Reading tells a missing
// file from a damaged plain one (not a JSON object: truncated, or garbage) and from a sealed one
// this process cannot open (unreadable: it counts as empty and is set aside before anything
// replaces it). Writing replaces the file at once through a temporary file and a rename, so a
// crash never leaves half a file; both are readable by their owner only.
#include <filesystem>
#include <functional>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include "seal_key.hpp"

namespace framework::services {

struct StoreFileContent {
    // Database: an SQLite database, no store's file at all.
    enum class Form { Missing, Plain, Sealed, Unreadable, Damaged, Database };
    Form form = Form::Missing;
    Json entries = Json::object();  // empty unless Plain or Sealed
    std::string damage;             // what is wrong with a Damaged file
};

// `key` is asked only for a sealed file; it answers null when there is no key.
Result<StoreFileContent> read_store_file(const std::filesystem::path& path,
                                         const std::function<const SealKey*()>& key);
// Seals the content when `key` is given. Creates the missing folders.
Result<void> write_store_file(const std::filesystem::path& path, const Json& entries, const SealKey* key);
// The suffixes of a file kept aside: sealed with a key this process lacks, or damaged.
inline constexpr const char* kUnreadableSuffix = ".unreadable";
inline constexpr const char* kDamagedSuffix = ".damaged";

// Renames the file to "<name><suffix>" (or "<name><suffix>-2", -3, ... when that is taken), so
// that its content survives; answers the new path.
Result<std::filesystem::path> set_aside_store_file(const std::filesystem::path& path, const std::string& suffix);

}  // namespace framework::services
