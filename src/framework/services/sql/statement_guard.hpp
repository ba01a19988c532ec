#pragma once
// What a page's SQL may do on a database it loaded. Pages send their own statement text, so
// the connection is set up to refuse what reaches beyond the database's own rows: other
// files, the schema's raw text, and the hooks that hand SQL a native pointer.
#include <sqlite3.h>

namespace framework::services {

// Turns on SQLite's defensive mode, switches the two-argument form of fts3_tokenizer off and
// installs the authorizer that refuses
//  - ATTACH of a named file and DETACH (a plain VACUUM's nameless temporary database passes);
//  - the function fts3_tokenizer in any form: it answers a native address and, given one
//    (as a bound value, which the switch lets through), makes SQLite call through it;
//  - PRAGMA writable_schema and PRAGMA temp_store_directory.
// Runs before anything reads the file, so a planted database's schema meets the same rules.
// Answers false when the library refuses a setting (the connection must then not be used).
bool guard_statements(sqlite3* db);

}  // namespace framework::services
