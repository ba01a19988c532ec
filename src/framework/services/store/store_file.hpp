#pragma once
// A store's file: one JSON object, plain or sealed (see seal_key.hpp). Reading tells a missing
// file from a broken plain one (an error, so that nobody overwrites it unknowingly) and from a
// sealed one this process cannot open (unreadable: it counts as empty and is set aside before
// anything replaces it). Writing replaces the file at once through a temporary file and a
// rename, so a crash never leaves half a file; both are readable by their owner only.
#include <filesystem>
#include <functional>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include "seal_key.hpp"

namespace framework::services {

struct StoreFileContent {
    enum class Form { Missing, Plain, Sealed, Unreadable };
    Form form = Form::Missing;
    Json entries = Json::object();  // empty unless Plain or Sealed
};

// `key` is asked only for a sealed file; it answers null when there is no key.
Result<StoreFileContent> read_store_file(const std::filesystem::path& path,
                                         const std::function<const SealKey*()>& key);
// Seals the content when `key` is given. Creates the missing folders.
Result<void> write_store_file(const std::filesystem::path& path, const Json& entries, const SealKey* key);
// Renames an unreadable file to "<name>.unreadable" (or "<name>.unreadable-2", -3, ... when
// that is taken), so that its content survives; answers the new path.
Result<std::filesystem::path> set_aside_store_file(const std::filesystem::path& path);

}  // namespace framework::services
