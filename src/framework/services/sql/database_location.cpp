/*
 * Turns "sqlite:notes/a.db" into a request to confined_path() for "notes/a.db" under the data
 * folder; a string without that prefix is an error.
 */
#include "database_location.hpp"

#include "../confined_path.hpp"

namespace framework::services {

Result<std::filesystem::path> database_file(const std::filesystem::path& data_dir, const std::string& db) {
    constexpr std::string_view kScheme = "sqlite:";
    if (!db.starts_with(kScheme)) return make_error("unsupported database `" + db + "`: expected sqlite:<file>");
    return confined_path(data_dir, std::string_view(db).substr(kScheme.size()));
}

}  // namespace framework::services
