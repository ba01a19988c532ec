#pragma once
// Running a page's SQL text on an open database. Values are always bound as parameters, never
// spliced into the text: "?" takes the values in order, "?N" and "$N" take the N-th value
// (counting from 1). Named parameters (":x", "@x", "$x") are refused.
// Values: null, booleans (as 0 or 1), integers, numbers, strings; arrays and objects are
// bound as their JSON text.
#include <sqlite3.h>

#include <string>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace framework::services {

// Runs every statement of the text in order, each binding from the same values; answers
// [rowsAffected, lastInsertId]. A failing statement stops the run; earlier ones stay done.
Result<Json> run_execute(sqlite3* db, const std::string& query, const Json& values);
// Runs one statement and answers its rows as objects (column name -> value): integers stay
// integers, REAL becomes a number, TEXT a string, NULL null and BLOB an array of bytes.
Result<Json> run_select(sqlite3* db, const std::string& query, const Json& values);

}  // namespace framework::services
