/*
 * Feeds JSON payloads to the argument kinds of the commands and compares what each makes of them,
 * a value or the exact error text. The tests go through decode, which folds both outcomes into one
 * Json, so a table row needs a single expected value. The key `value` and the command `cmd` are
 * fixed in two places: decode reads by them and error writes them into the expected text, so they
 * must change together.
 */
#include <gtest/gtest.h>

#include "command_args.hpp"

using namespace app_lib;
using namespace app_lib::commands;
using framework::Json;

namespace {

// Decodes `key` of `payload` with the decoder and answers the value as JSON, or the error text.
template <class Kind>
Json decode(const Json& payload, std::string_view key = "value") {
    // A payload that is no object is passed on as a null pointer, and the tests expect it to read
    // like an object that lacks the key.
    ArgSource source{"cmd", payload.is_object() ? &payload : nullptr};
    auto decoded = Kind::decode(source, key);
    if (!decoded) return Json{{"error", decoded.error_text()}};
    if constexpr (std::is_same_v<typename Kind::type, PermissionKind> || std::is_same_v<typename Kind::type, TrayStatus>) {
        return Json(std::string(to_string(decoded.value())));
    } else if constexpr (std::is_same_v<typename Kind::type, HitRegion>) {
        // Flattened as x, y, width, height, so a region given as an object and one given as an
        // array are checked in the same form.
        const HitRegion& r = decoded.value();
        return Json::array({r.x, r.y, r.width, r.height});
    } else {
        // An optional kind that decoded to nothing has to become JSON null here, which the
        // optional test expects as Json().
        return Json(decoded.value());
    }
}

Json error(std::string reason) { return Json{{"error", "invalid args `value` for command `cmd`: " + reason}}; }

// The payload is the whole one, not the value under the key, so that a row can leave the key out.
struct Case {
    const char* name;
    Json payload;
    Json expected;
};

Json with(Json value) { return Json{{"value", std::move(value)}}; }

}  // namespace

TEST(CommandArgs, Text) {
    const Case cases[] = {
        {"string", with("héllo"), "héllo"},
        {"absent", Json::object(), error("missing required key value")},
        {"null", with(nullptr), error("invalid type: null, expected a string")},
        {"number", with(5), error("invalid type: integer `5`, expected a string")},
        {"raw payload", Json(), error("missing required key value")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode<TextArg>(c.payload), c.expected) << c.name;
}

// Only an absent or null value counts as none: a present value of the wrong type is still an
// error, so the string "true" is no boolean.
TEST(CommandArgs, OptionalKindsTreatAbsentAndNullAsNone) {
    for (const Json& payload : {Json::object(), with(nullptr), Json()}) {
        EXPECT_EQ(decode<OptionalTextArg>(payload), Json()) << payload;
        EXPECT_EQ(decode<OptionalBooleanArg>(payload), Json()) << payload;
        EXPECT_EQ(decode<OptionalNumberArg>(payload), Json()) << payload;
        EXPECT_EQ(decode<OptionalUnsignedArg>(payload), Json()) << payload;
    }
    EXPECT_EQ(decode<OptionalBooleanArg>(with("true")), error("invalid type: string \"true\", expected a boolean"));
    EXPECT_EQ(decode<OptionalTextArg>(with(false)), error("invalid type: boolean `false`, expected a string"));
}

TEST(CommandArgs, Numbers) {
    const Case cases[] = {
        {"integer as f32", with(2), 2.0},
        {"fraction", with(2.5), 2.5},
        {"exponent", with(1e3), 1000.0},
        {"string", with("2"), error("invalid type: string \"2\", expected f32")},
        {"null", with(nullptr), error("invalid type: null, expected f32")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode<NumberArg>(c.payload), c.expected) << c.name;
}

// The form of the number decides, not only its size: 1e3 is parsed as floating point and refused
// although it is whole. 18446744073709551615 is the largest u64 and passes; one more no longer
// fits an integer, is parsed as floating point and fails by type, while -1 fails by value.
TEST(CommandArgs, OptionalUnsigned) {
    const Case cases[] = {
        {"zero", with(0), 0},
        {"5000", with(5000), 5000},
        {"u64 max", Json::parse(R"({"value":18446744073709551615})"), Json(18446744073709551615ull)},
        {"negative", with(-1), error("invalid value: integer `-1`, expected u64")},
        {"fraction", with(2.5), error("invalid type: floating point `2.5`, expected u64")},
        {"exponent", Json::parse(R"({"value":1e3})"), error("invalid type: floating point `1000`, expected u64")},
        {"past u64", Json::parse(R"({"value":18446744073709551616})"),
         error("invalid type: floating point `1.8446744073709552e+19`, expected u64")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode<OptionalUnsignedArg>(c.payload), c.expected) << c.name;
}

// Each element must be an integer from 0 to 255, and one bad element fails the whole argument. A
// string is refused as it stands, not decoded into bytes.
TEST(CommandArgs, Bytes) {
    const Case cases[] = {
        {"bytes", with({0, 1, 255}), Json::array({0, 1, 255})},
        {"empty", with(Json::array()), Json::array()},
        {"256", with({1, 256}), error("invalid value: integer `256`, expected u8")},
        {"negative", with({-1}), error("invalid value: integer `-1`, expected u8")},
        {"fraction", with({1.5}), error("invalid type: floating point `1.5`, expected u8")},
        {"base64", with("AAEC"), error("invalid type: string \"AAEC\", expected a sequence")},
        {"absent", Json::object(), error("missing required key value")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode<BytesArg>(c.payload), c.expected) << c.name;
}

// Variants match by exact case. The error lists two variants with "or" but three as "one of", and
// a value that is no string fails by type before its spelling matters.
TEST(CommandArgs, Enumerations) {
    EXPECT_EQ(decode<PermissionKindArg>(with("microphone")), "microphone");
    EXPECT_EQ(decode<PermissionKindArg>(with("Microphone")),
              error("unknown variant `Microphone`, expected `microphone` or `accessibility`"));
    EXPECT_EQ(decode<TrayStatusArg>(with("transcribing")), "transcribing");
    EXPECT_EQ(decode<TrayStatusArg>(with("IDLE")),
              error("unknown variant `IDLE`, expected one of `idle`, `recording`, `transcribing`"));
    EXPECT_EQ(decode<TrayStatusArg>(with("")), error("unknown variant ``, expected one of `idle`, `recording`, `transcribing`"));
    EXPECT_EQ(decode<TrayStatusArg>(with(1)), error("invalid type: integer `1`, expected a tray status"));
}

// An object is read by field name, ignoring extra fields, and reports the first missing one:
// without y and height the error names y. An array must hold exactly four elements, and too few
// and too many have different errors.
TEST(CommandArgs, HitRegionForms) {
    const Case cases[] = {
        {"object", with({{"x", 1}, {"y", 2.5}, {"width", 3}, {"height", 4}, {"extra", "ignored"}}),
         Json::array({1.0, 2.5, 3.0, 4.0})},
        {"array", with({1, 2, 3, 4}), Json::array({1.0, 2.0, 3.0, 4.0})},
        {"missing y and height", with({{"x", 1}, {"width", 3}}), error("missing field `y`")},
        {"short array", with({1, 2, 3}), error("invalid length 3, expected struct HitRegion with 4 elements")},
        {"long array", with({1, 2, 3, 4, 5}), error("invalid length 5, expected fewer elements in array")},
        {"string member", with({{"x", "1"}, {"y", 2}, {"width", 3}, {"height", 4}}),
         error("invalid type: string \"1\", expected f64")},
        {"null", with(nullptr), error("invalid type: null, expected struct HitRegion")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode<HitRegionArg>(c.payload), c.expected) << c.name;
}
