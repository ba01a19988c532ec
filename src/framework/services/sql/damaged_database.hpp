#pragma once
// A database file that SQLite cannot read (a garbage or truncated file) would fail every
// statement for good: the page that keeps its history there would see none and keep none.
// Such a file is kept for the user under another name and a new database takes its place.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "framework/result.hpp"

namespace framework::services {

// Reads the whole open database once (SQLite's quick check: the header, every page and the
// schema). Answers why it cannot be read when it is not a database or is corrupt; none when it
// reads, and also when the check itself could not run (busy, locked, an I/O or memory failure),
// since then nothing says the file is damaged.
std::optional<std::string> damage_of(sqlite3* db);

// Renames the closed database file to "<name>.damaged-<UTC time>" beside it (a number added
// when that name is taken); answers its new path. A journal left beside it needs no moving:
// SQLite dealt with it while reading the old file, and deletes one it finds beside an empty
// new file instead of replaying it.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file);

}  // namespace framework::services
