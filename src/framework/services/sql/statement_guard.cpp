#include "statement_guard.hpp"

namespace framework::services {

namespace {

bool named(const char* name, const char* expected) { return name && sqlite3_stricmp(name, expected) == 0; }

// For SQLITE_ATTACH `first` is the file name; for SQLITE_PRAGMA the pragma's name; for
// SQLITE_FUNCTION `second` is the function's name.
int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH: return first && first[0] == '\0' ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_DETACH: return SQLITE_DENY;
        case SQLITE_FUNCTION: return named(second, "fts3_tokenizer") ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_PRAGMA:
            return named(first, "writable_schema") || named(first, "temp_store_directory") ? SQLITE_DENY : SQLITE_OK;
        default: return SQLITE_OK;
    }
}

}  // namespace

bool guard_statements(sqlite3* db) {
    return sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr) == SQLITE_OK &&
           sqlite3_set_authorizer(db, authorize, nullptr) == SQLITE_OK;
}

}  // namespace framework::services
