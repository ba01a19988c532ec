/*
 * Asks SQLite whether an open database is damaged, and renames a file so that another can be
 * created under its name. damage_of() needs the database open and leaves it open, while
 * move_aside() works on the path alone, so the connection has to be closed between the two.
 */
#include "damaged_database.hpp"

#include <fmt/chrono.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace framework::services {

namespace {

// The low byte is the primary code. With extended codes on, SQLITE_CORRUPT_INDEX arrives as 779,
// and 779 & 0xff is 11, SQLITE_CORRUPT.
bool means_damage(int status) {
    const int primary = status & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Looks at the entry itself, so a link that leads nowhere also counts as taken; the rename would
// silently replace it.
bool taken(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

std::filesystem::path with_suffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path named = file;
    named += suffix;
    return named;
}

}  // namespace

std::optional<std::string> damage_of(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int status = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    std::optional<std::string> damage;
    if (status == SQLITE_OK) {
        status = sqlite3_step(statement);
        if (status == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (!text || std::string_view(text) != "ok") damage = text ? text : "the check found a fault";
            // The check lists its findings on several lines; the log takes one.
            if (damage) std::replace(damage->begin(), damage->end(), '\n', ' ');
        }
    }
    // After a row, status is SQLITE_ROW and the text taken from it stands. The message must be
    // copied before the statement is finalized.
    if (means_damage(status)) damage = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return damage;
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& file) {
    const std::string stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", fmt::gmtime(std::chrono::system_clock::to_time_t(
                                                                  std::chrono::system_clock::now())));
    std::string suffix = ".damaged-" + stamp;
    for (int number = 2; taken(with_suffix(file, suffix)); ++number) {
        suffix = ".damaged-" + stamp + "-" + std::to_string(number);
    }
    const auto kept = with_suffix(file, suffix);
    std::error_code error;
    std::filesystem::rename(file, kept, error);
    if (error) return make_error("failed to move " + file.string() + " aside: " + error.message());
    return kept;
}

}  // namespace framework::services
