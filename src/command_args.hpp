#pragma once
// Decoding of a command's JSON arguments, one kind per argument. Every failure answers the
// bridge's argument error naming the key and the command, then the reason; the dispatcher
// stops at the first argument that fails, so later arguments are not even read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include "shared_types.hpp"

namespace app_lib::commands {

using framework::Json;
using framework::Result;

// What a decoder sees: the command's name and its arguments object (null when the payload is
// raw bytes or not an object, which makes every key absent).
struct ArgSource {
    std::string_view command;
    const Json* arguments;
};

// "invalid args `<key>` for command `<command>`: <reason>"
std::string argument_error(const ArgSource& source, std::string_view key, std::string_view reason);

// How a JSON value is described in a reason: "null", "boolean `true`", "string \"x\"", ...
std::string describe_json(const Json& value);

struct TextArg {
    using type = std::string;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct OptionalTextArg {
    using type = std::optional<std::string>;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct BooleanArg {
    using type = bool;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct OptionalBooleanArg {
    using type = std::optional<bool>;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
// Any JSON number within the 32-bit float range, taken as the nearest 32-bit float.
struct NumberArg {
    using type = float;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct OptionalNumberArg {
    using type = std::optional<float>;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
// A whole number 0..2^64-1 written without fraction or exponent.
struct OptionalUnsignedArg {
    using type = std::optional<uint64_t>;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
// An array of integers 0..255; a string (such as Base64 text) is refused.
struct BytesArg {
    using type = std::vector<uint8_t>;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct PermissionKindArg {
    using type = PermissionKind;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct TrayStatusArg {
    using type = TrayStatus;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};
struct HitRegionArg {
    using type = HitRegion;
    static Result<type> decode(const ArgSource& source, std::string_view key);
};

// The value of `key`, or null when it is absent (a missing key and a non-object payload alike).
const Json* find_argument(const ArgSource& source, std::string_view key);

// Integer decoding shared with the record decoders: a JSON integer within [min, max], else the
// serde-style reason ("invalid type: floating point `1.5`, expected u8", "invalid value: ...").
Result<int64_t> decode_signed(const Json& value, int64_t min, int64_t max, std::string_view type_name);
Result<uint64_t> decode_unsigned(const Json& value, uint64_t max, std::string_view type_name);

}  // namespace app_lib::commands
