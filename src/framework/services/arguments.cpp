/*
 * Looks up fields in a call's JSON arguments and checks their type before converting them. The
 * readers share one lookup, field(), and the ones that can fail build their rejection text with
 * invalid(). Scalar readers reject a missing or null field, while value() and the two _or_empty
 * readers give it a default.
 */
#include "arguments.hpp"

#include <cmath>

namespace framework::services {

namespace {

// "plugin:sql|select" is named "select" in messages, as the service knows it.
std::string command_name(const std::string& full) {
    // Both the prefix and the bar are required; otherwise the name is kept whole.
    auto bar = full.find('|');
    return full.starts_with("plugin:") && bar != std::string::npos ? full.substr(bar + 1) : full;
}

}  // namespace

// The arguments object is borrowed by pointer, not copied, so it must outlive this reader.
Arguments::Arguments(const Invocation& invocation)
    : command_(command_name(invocation.command)), object_(invocation.arguments()) {}

// Null means either that there is no arguments object or that the key is absent; a field holding
// JSON null is still found.
const Json* Arguments::field(const char* key) const {
    if (!object_) return nullptr;
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

bool Arguments::has(const char* key) const {
    const Json* found = field(key);
    return found && !found->is_null();
}

// A bad `limit` in `select` reads: invalid args `limit` for command `select`: expected an integer.
Error Arguments::invalid(const char* key, const char* expected) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: expected " + expected);
}

Result<std::string> Arguments::string(const char* key) const {
    const Json* found = field(key);
    if (!found || !found->is_string()) return invalid(key, "a string");
    return found->get<std::string>();
}

Result<int64_t> Arguments::integer(const char* key) const {
    const Json* found = field(key);
    if (!found || !found->is_number_integer()) return invalid(key, "an integer");
    // Unsigned values above INT64_MAX have no signed equivalent: 9223372036854775808 would
    // otherwise turn negative.
    if (found->is_number_unsigned() && found->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        return invalid(key, "an integer");
    }
    return found->get<int64_t>();
}

Result<uint64_t> Arguments::unsigned_integer(const char* key) const {
    const Json* found = field(key);
    // Parsed JSON holds non-negative numbers as unsigned, values built in C++ may not.
    if (!found || !found->is_number_integer()) return invalid(key, "an unsigned integer");
    // Without this check -1 would convert to 18446744073709551615.
    if (!found->is_number_unsigned() && found->get<int64_t>() < 0) return invalid(key, "an unsigned integer");
    return found->get<uint64_t>();
}

Result<double> Arguments::number(const char* key) const {
    const Json* found = field(key);
    if (!found || !found->is_number()) return invalid(key, "a number");
    double value = found->get<double>();
    // Integers are accepted too and converted to double, but NaN and infinity are refused.
    if (!std::isfinite(value)) return invalid(key, "a number");
    return value;
}

Json Arguments::value(const char* key) const {
    const Json* found = field(key);
    return found ? *found : Json(nullptr);
}

Result<Json> Arguments::array_or_empty(const char* key) const {
    const Json* found = field(key);
    if (!found || found->is_null()) return Json::array();
    // Only absence and null are forgiven: a string or an object in this field is an error, not an
    // empty array.
    if (!found->is_array()) return invalid(key, "an array");
    return *found;
}

Result<Json> Arguments::object_or_empty(const char* key) const {
    const Json* found = field(key);
    if (!found || found->is_null()) return Json::object();
    if (!found->is_object()) return invalid(key, "an object");
    return *found;
}

}  // namespace framework::services
