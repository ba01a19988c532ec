/*
 * Turns a command's JSON arguments into typed C++ values, or into an error text for the caller.
 * Each public `decode` pairs a lookup by key (`required_with` or `optional`) with a converter that
 * sees only the JSON value. Converters therefore return a bare reason such as "invalid type: null,
 * expected a string", and the lookup adds the key and the command through `argument_error` once.
 * Integers go through `decode_unsigned` or `decode_signed`, which check the range before they
 * cast. Nothing here keeps state between calls.
 */
#include "command_args.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace app_lib::commands {

namespace {

using framework::make_error;

std::string invalid_type(const Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

// Reads a required argument; the reason when it is absent.
Result<const Json*> required(const ArgSource& source, std::string_view key) {
    // Only absence fails here. A key that is present with the value null passes and is left to the
    // converter, which refuses it as a wrong type.
    const Json* value = find_argument(source, key);
    if (!value) return make_error(argument_error(source, key, fmt::format("missing required key {}", key)));
    return value;
}

// An absent key and an explicit null both give an empty optional. A present value of the wrong
// type is still an error and never becomes "not given", so a mistyped argument does not go
// unnoticed.
template <class T, class Decode>
Result<std::optional<T>> optional(const ArgSource& source, std::string_view key, Decode decode) {
    const Json* value = find_argument(source, key);
    if (!value || value->is_null()) return std::optional<T>();
    auto decoded = decode(*value);
    if (!decoded) return make_error(argument_error(source, key, decoded.error_text()));
    return std::optional<T>(std::move(decoded.value()));
}

template <class T, class Decode>
Result<T> required_with(const ArgSource& source, std::string_view key, Decode decode) {
    auto value = required(source, key);
    // `required` has already added the key and the command, so its error is passed on as it is;
    // wrapping it again would repeat the prefix.
    if (!value) return value.error();
    auto decoded = decode(**value);
    if (!decoded) return make_error(argument_error(source, key, decoded.error_text()));
    return std::move(decoded.value());
}

Result<std::string> as_text(const Json& value) {
    if (!value.is_string()) return make_error(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<bool> as_boolean(const Json& value) {
    if (!value.is_boolean()) return make_error(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<float> as_number(const Json& value) {
    if (!value.is_number()) return make_error(invalid_type(value, "f32"));
    // Integers are accepted as well as fractions; both are read as double first so that the range
    // can be checked before narrowing.
    const double number = value.get<double>();
    // Converting a double beyond the float range is undefined behaviour, not infinity.
    if (!(std::abs(number) <= std::numeric_limits<float>::max())) {
        // The negated `<=` also sends NaN here, because every ordered comparison with NaN is
        // false. For example 1e39 is refused, the largest float being about 3.4e38.
        return make_error(fmt::format("invalid value: {}, expected f32", describe_json(value)));
    }
    return static_cast<float>(number);
}

// No range check is needed, as the value is not narrowed afterwards. Integers above 2^53 may be
// rounded to the nearest double.
Result<double> as_f64(const Json& value) {
    if (!value.is_number()) return make_error(invalid_type(value, "f64"));
    return value.get<double>();
}

Result<uint64_t> as_u64(const Json& value) { return decode_unsigned(value, std::numeric_limits<uint64_t>::max(), "u64"); }

// The first bad element ends the decoding and the bytes gathered so far are dropped: [1, 256]
// fails with "invalid value: integer `256`, expected u8". An empty array is valid and gives an
// empty vector.
Result<std::vector<uint8_t>> as_bytes(const Json& value) {
    if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
    std::vector<uint8_t> bytes;
    bytes.reserve(value.size());
    for (const Json& element : value) {
        auto byte = decode_unsigned(element, 255, "u8");
        if (!byte) return byte.error();
        // The bound of 255 passed above means this cast cannot cut anything off.
        bytes.push_back(static_cast<uint8_t>(*byte));
    }
    return bytes;
}

// Accepts an object with the four named fields, where further fields are ignored, or an array of
// exactly four numbers in the order of `kFields`. Both forms fill `parts` in that order, which the
// returned initializer relies on.
Result<HitRegion> as_hit_region(const Json& value) {
    constexpr const char* kFields[] = {"x", "y", "width", "height"};
    double parts[4] = {};
    if (value.is_object()) {
        // All names are checked before any value is read, so {"x": "a"} reports the missing `y`
        // and not the wrong type of `x`. The check is also what allows `value[...]` below: on a
        // const JSON object that operator needs the key to exist.
        for (int i = 0; i < 4; ++i) {
            if (!value.contains(kFields[i])) return make_error(fmt::format("missing field `{}`", kFields[i]));
        }
        for (int i = 0; i < 4; ++i) {
            auto part = as_f64(value[kFields[i]]);
            if (!part) return part.error();
            parts[i] = *part;
        }
    } else if (value.is_array()) {
        if (value.size() < 4) {
            return make_error(fmt::format("invalid length {}, expected struct HitRegion with 4 elements", value.size()));
        }
        if (value.size() > 4) return make_error(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        for (int i = 0; i < 4; ++i) {
            auto part = as_f64(value[static_cast<std::size_t>(i)]);
            if (!part) return part.error();
            parts[i] = *part;
        }
    } else {
        return make_error(invalid_type(value, "struct HitRegion"));
    }
    return HitRegion{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace

std::string argument_error(const ArgSource& source, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, source.command, reason);
}

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
        // `dump()` adds the quotes and escapes, so a text holding a quote or a line break stays on
        // one line of the message.
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "bytes";
    }
}

// The pointer leads into the caller's arguments object, so it may be used only while that object
// lives and is not changed.
const Json* find_argument(const ArgSource& source, std::string_view key) {
    if (!source.arguments || !source.arguments->is_object()) return nullptr;
    auto it = source.arguments->find(key);
    return it == source.arguments->end() ? nullptr : &*it;
}

// Expects min <= 0 <= max: the unsigned branch compares with `max` alone, after casting it to
// unsigned. That branch has to come first, because `is_number_integer` is true for unsigned values
// too, and reading 2^63 as int64_t would turn it negative.
Result<int64_t> decode_signed(const Json& value, int64_t min, int64_t max, std::string_view type_name) {
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(max)) {
            return make_error(fmt::format("invalid value: integer `{}`, expected {}", number, type_name));
        }
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        if (number < min || number > max) {
            return make_error(fmt::format("invalid value: integer `{}`, expected {}", number, type_name));
        }
        return number;
    }
    return make_error(invalid_type(value, type_name));
}

Result<uint64_t> decode_unsigned(const Json& value, uint64_t max, std::string_view type_name) {
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        if (number > max) return make_error(fmt::format("invalid value: integer `{}`, expected {}", number, type_name));
        return number;
    }
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        // The sign is tested before the cast; without that, -1 would become 2^64-1 and pass for a
        // `max` of that size.
        if (number < 0 || static_cast<uint64_t>(number) > max) {
            return make_error(fmt::format("invalid value: integer `{}`, expected {}", number, type_name));
        }
        return static_cast<uint64_t>(number);
    }
    // Fractions end here even when they are whole: 1.0 is stored as a floating point number and is
    // refused as a wrong type.
    return make_error(invalid_type(value, type_name));
}

Result<std::string> TextArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<std::string>(source, key, as_text);
}

Result<std::optional<std::string>> OptionalTextArg::decode(const ArgSource& source, std::string_view key) {
    return optional<std::string>(source, key, as_text);
}

Result<bool> BooleanArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<bool>(source, key, as_boolean);
}

Result<std::optional<bool>> OptionalBooleanArg::decode(const ArgSource& source, std::string_view key) {
    return optional<bool>(source, key, as_boolean);
}

Result<float> NumberArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<float>(source, key, as_number);
}

Result<std::optional<float>> OptionalNumberArg::decode(const ArgSource& source, std::string_view key) {
    return optional<float>(source, key, as_number);
}

// Null or no key gives no value, while -1 is an error: "invalid value: integer `-1`, expected
// u64".
Result<std::optional<uint64_t>> OptionalUnsignedArg::decode(const ArgSource& source, std::string_view key) {
    return optional<uint64_t>(source, key, as_u64);
}

Result<std::vector<uint8_t>> BytesArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<std::vector<uint8_t>>(source, key, as_bytes);
}

Result<PermissionKind> PermissionKindArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<PermissionKind>(source, key, [](const Json& value) -> Result<PermissionKind> {
        // The type is tested first because `get<std::string>()` throws on anything but a string. A
        // wrong type and an unknown name thus get different reasons.
        if (!value.is_string()) return make_error(invalid_type(value, "a permission kind"));
        auto kind = parse_permission_kind(value.get<std::string>());
        if (!kind) {
            return make_error(fmt::format("unknown variant `{}`, expected `microphone` or `accessibility`",
                                          value.get<std::string>()));
        }
        return *kind;
    });
}

Result<TrayStatus> TrayStatusArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<TrayStatus>(source, key, [](const Json& value) -> Result<TrayStatus> {
        // Same order as for the permission kind: the string test guards the `get` calls below it.
        if (!value.is_string()) return make_error(invalid_type(value, "a tray status"));
        auto status = parse_tray_status(value.get<std::string>());
        if (!status) {
            return make_error(fmt::format("unknown variant `{}`, expected one of `idle`, `recording`, `transcribing`",
                                          value.get<std::string>()));
        }
        return *status;
    });
}

Result<HitRegion> HitRegionArg::decode(const ArgSource& source, std::string_view key) {
    return required_with<HitRegion>(source, key, as_hit_region);
}

}  // namespace app_lib::commands
