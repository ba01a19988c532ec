#pragma once
// Pages open files of the data folder as two kinds: SQLite databases (the SQL service) and
// JSON stores (the store service). A service replaces a damaged file of its own kind with a
// fresh one, keeping the old one aside; a page that names a file of the other kind (the history
// database as a store, the session's store as a database), or of neither (the log, a recording),
// must not get it renamed: such a file is refused and stays as it is.
#include <filesystem>
#include <string_view>

namespace framework::services {

// The first 16 bytes of every SQLite database file.
inline constexpr std::string_view kDatabaseHeader{"SQLite format 3\0", 16};

bool begins_with_database_header(std::string_view content);
// Reads the file's first bytes (not through a link); false when it cannot be read.
bool file_begins_with_database_header(const std::filesystem::path& file);

// A store's file is named "<name>.json"; a database's "<name>.db", ".sqlite" or ".sqlite3".
bool named_as_store(const std::filesystem::path& file);
bool named_as_database(const std::filesystem::path& file);

}  // namespace framework::services
