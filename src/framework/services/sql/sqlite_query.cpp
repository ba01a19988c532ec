/*
 * Runs the SQL text of one call on an open database and turns the outcome into JSON. The text goes
 * through prepare() one statement at a time; bind_parameters() fills that statement from the JSON
 * values before it is stepped, and column_value() converts the cells a select reads. run_execute()
 * loops until the text is used up, while run_select() refuses a second statement. A SQLite failure
 * ends the call with the connection's latest message.
 */
#include "sqlite_query.hpp"

#include "framework/unicode.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace framework::services {

namespace {

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The message belongs to the connection's most recent call, so this must run before another SQLite
// call replaces it.
Error database_error(sqlite3* db) { return make_error(std::string("error returned from database: ") + sqlite3_errmsg(db)); }

std::optional<std::size_t> numbered(const std::string& digits) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    // Nine digits at most keep std::stoul within range, so an overlong number is refused here
    // instead of throwing.
    if (digits.size() > 9) return std::nullopt;
    std::size_t number = std::stoul(digits);
    if (number == 0) return std::nullopt;
    return number;
}

// The unsigned test comes before the integer test because is_number_integer() is true for unsigned
// values too, and reading a large one as int64_t would turn it negative: 9223372036854775807 is
// bound, 9223372036854775808 is an error. Arrays and objects are stored as their JSON text, so
// [1,2] becomes the string "[1,2]".
Result<void> bind_value(sqlite3* db, sqlite3_stmt* statement, int index, const Json& value) {
    int status = SQLITE_OK;
    if (value.is_null()) {
        status = sqlite3_bind_null(statement, index);
    } else if (value.is_boolean()) {
        status = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(INT64_MAX)) {
            return make_error("value " + std::to_string(number) + " does not fit a 64-bit integer");
        }
        status = sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number));
    } else if (value.is_number_integer()) {
        status = sqlite3_bind_int64(statement, index, value.get<int64_t>());
    } else if (value.is_number_float()) {
        status = sqlite3_bind_double(statement, index, value.get<double>());
    } else {
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is gone when this block ends, before
        // the statement runs.
        status = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (status != SQLITE_OK) return database_error(db);
    return {};
}

// Binds every parameter of the statement; answers the highest value number it used.
Result<std::size_t> bind_parameters(sqlite3* db, sqlite3_stmt* statement, const Json& values) {
    std::size_t highest = 0;
    int count = sqlite3_bind_parameter_count(statement);
    // SQLite numbers "$" parameters by first appearance, so the digits in the name pick the value:
    // in "$2, $1" index 1 takes values[1] and index 2 takes values[0]. A gap has no name either:
    // "?3" alone gives a count of 3, and indexes 1 and 2 are bound like plain "?".
    for (int index = 1; index <= count; ++index) {
        const char* name = sqlite3_bind_parameter_name(statement, index);
        std::optional<std::size_t> number;
        if (!name) {
            number = static_cast<std::size_t>(index);  // a plain "?"
        } else if (name[0] == '?' || name[0] == '$') {
            number = numbered(name + 1);
        }
        if (!number) {
            return make_error(std::string("named parameter ") + name + " is not supported: use ? or $1, $2, ...");
        }
        if (*number > values.size()) {
            return make_error("no value for parameter " + std::to_string(*number) + ": " +
                              std::to_string(values.size()) + " given");
        }
        auto bound = bind_value(db, statement, index, values[*number - 1]);
        if (!bound) return bound.error();
        highest = std::max(highest, *number);
    }
    return highest;
}

bool blank(const char* text) {
    for (; *text; ++text) {
        if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';') return false;
    }
    return true;
}

// Prepares the first statement at `text`; none when only white space or comments are left.
Result<std::optional<Statement>> prepare(sqlite3* db, const char*& text) {
    sqlite3_stmt* raw = nullptr;
    const char* rest = nullptr;
    if (sqlite3_prepare_v2(db, text, -1, &raw, &rest) != SQLITE_OK) return database_error(db);
    // Moves the caller's pointer past this statement, so the next call continues with the one
    // after it.
    text = rest;
    if (!raw) return std::optional<Statement>();
    return std::optional<Statement>(Statement(raw));
}

// Compares with the highest number used, not with how many parameters there are: "$1, $1" uses 1,
// so two values are refused, while "$3" alone accepts three.
Result<void> check_all_values_used(std::size_t used, const Json& values) {
    if (values.size() <= used) return {};
    return make_error("the query takes " + std::to_string(used) + " values, " + std::to_string(values.size()) +
                      " given");
}

Json column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return Json(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT: return Json(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            // TEXT columns may hold any bytes; JSON strings must be UTF-8.
            return Json(unicode::repair_utf8(std::string_view(reinterpret_cast<const char*>(text), size)));
        }
        case SQLITE_BLOB: {
            // For an empty blob SQLite returns a null pointer; its size is 0, so the loop does not
            // read it.
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            Json array = Json::array();
            for (std::size_t i = 0; i < size; ++i) array.push_back(bytes[i]);
            return array;
        }
        default: return Json(nullptr);
    }
}

}  // namespace

// Each statement is prepared after the one before it has run, so it can use a table created
// earlier in the same text. Parameters count from 1 again in each, so a "?" in two statements
// takes values[0] both times. When one fails, the earlier ones are not rolled back here.
Result<Json> run_execute(sqlite3* db, const std::string& query, const Json& values) {
    int64_t rows_affected = 0;
    const char* text = query.c_str();
    bool first = true;
    for (;;) {
        auto prepared = prepare(db, text);
        if (!prepared) return prepared.error();
        if (!prepared->has_value()) break;
        sqlite3_stmt* statement = prepared->value().get();
        auto used = bind_parameters(db, statement, values);
        if (!used) return used.error();
        // A single statement must use every value it is given; a mismatch is a caller's mistake.
        if (first && blank(text)) {
            auto checked = check_all_values_used(*used, values);
            if (!checked) return checked.error();
        }
        first = false;
        sqlite3_int64 total_before = sqlite3_total_changes64(db);
        int status;
        // Rows, such as those of a RETURNING clause, are dropped; stepping on to SQLITE_DONE lets
        // the statement finish.
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (status != SQLITE_DONE) return database_error(db);
        // sqlite3_changes keeps the count of the last data change; count it only for a
        // statement that changed something itself.
        if (sqlite3_total_changes64(db) != total_before) rows_affected += sqlite3_changes64(db);
    }
    // The row id is the connection's last one, so a query that inserts nothing repeats that of an
    // earlier insert, or gives 0 if there was none.
    return Json::array({rows_affected, static_cast<int64_t>(sqlite3_last_insert_rowid(db))});
}

Result<Json> run_select(sqlite3* db, const std::string& query, const Json& values) {
    const char* text = query.c_str();
    auto prepared = prepare(db, text);
    if (!prepared) return prepared.error();
    if (!prepared->has_value()) return make_error("the query holds no statement");
    // The second prepare compiles what follows without running it, so extra text is refused before
    // the first statement has taken a step.
    auto following = prepare(db, text);
    if (!following) return following.error();
    if (following->has_value()) return make_error("select runs one statement; the query holds more");
    sqlite3_stmt* statement = prepared->value().get();
    auto used = bind_parameters(db, statement, values);
    if (!used) return used.error();
    auto checked = check_all_values_used(*used, values);
    if (!checked) return checked.error();

    int columns = sqlite3_column_count(statement);
    Json rows = Json::array();
    int status;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        Json row = Json::object();
        for (int column = 0; column < columns; ++column) {
            const char* name = sqlite3_column_name(statement, column);
            // Columns that share a name share a key, and the later one wins: "SELECT 1 AS a, 2 AS
            // a" gives {"a": 2}.
            row[name ? name : ""] = column_value(statement, column);
        }
        rows.push_back(std::move(row));
    }
    if (status != SQLITE_DONE) return database_error(db);
    return rows;
}

}  // namespace framework::services
