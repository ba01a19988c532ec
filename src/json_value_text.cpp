/*
 * Picks a phrase by JSON type and adds the value for booleans, strings and numbers; arrays and
 * objects get one word, so their size never reaches the message.
 */
#include "json_value_text.hpp"

namespace app_lib {

std::string describe_unexpected(const framework::Json& value) {
    using Type = framework::Json::value_t;
    switch (value.type()) {
        case Type::null: return "null";
        case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        // `dump()` supplies the quotes and escapes, so a line break stays on one line.
        case Type::string: return "string " + value.dump();
        case Type::array: return "sequence";
        case Type::object: return "map";
        case Type::number_integer:
        case Type::number_unsigned: return "integer `" + value.dump() + "`";
        case Type::number_float: return "floating point `" + value.dump() + "`";
        default: return "value";
    }
}

}  // namespace app_lib
