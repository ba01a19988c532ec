// A page's call arguments are read from its JSON text; a value nested deep enough to run the
// stack out where it is copied or written again is refused before it is parsed.
#include <gtest/gtest.h>

#include <string>

#include "framework/argument_text.hpp"

using framework::json_nesting;
using framework::kMaxArgumentNesting;
using framework::parse_arguments;

namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(ArgumentText, CountsTheNestingOfArraysAndObjectsOutsideStrings) {
    struct Case {
        const char* text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"{}", 1},
        {"42", 0},
        {R"({"a":[1,{"b":[]}],"c":{}})", 4},
        {R"({"text":"[[[[{{{{"})", 1},
        // An escaped quote does not end the string; an escaped backslash before a quote does.
        {R"(["a\"[[[", "b\\", [[]]])", 3},
        // Closing brackets never take the count below zero.
        {"]]]][[", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(json_nesting(c.text, 100), c.depth) << c.text;
}

TEST(ArgumentText, RefusesArgumentsNestedDeeperThanTheLimit) {
    const std::string at_limit = R"({"event":"x","payload":)" + nested_arrays(kMaxArgumentNesting - 1) + "}";
    auto accepted = parse_arguments(at_limit, "plugin:event|emit");
    ASSERT_TRUE(accepted) << accepted.error_text();
    EXPECT_EQ((*accepted)["event"], "x");

    const std::string past_limit = R"({"event":"x","payload":)" + nested_arrays(kMaxArgumentNesting) + "}";
    // What a page sent to bring the program down: 200,000 levels, 400 KB.
    const std::string far_past = R"({"db":"sqlite:zarn-history.db","query":"SELECT ?","values":)" +
                                 nested_arrays(200000) + "}";
    for (const std::string* text : {&past_limit, &far_past}) {
        auto refused = parse_arguments(*text, "plugin:event|emit");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error_text(), "invalid arguments for command plugin:event|emit: nested deeper than 256 levels");
    }
}

TEST(ArgumentText, RefusesTextThatIsNotJson) {
    auto refused = parse_arguments(R"({"text": "unterminated)", "copy_to_clipboard");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "invalid arguments for command copy_to_clipboard: not JSON");
}
