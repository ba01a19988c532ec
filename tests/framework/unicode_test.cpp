#include <gtest/gtest.h>

#include <fmt/format.h>

#include "framework/unicode.hpp"

using namespace framework::unicode;

TEST(Unicode, StrictDecodingRefusesEveryIllFormedSequence) {
    EXPECT_EQ(decode_utf8("h\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"), std::u32string(U"h\u00E9 \u2713 \U0001F600"));
    for (std::string_view bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\x80",
                                 "a\xFF"}) {
        EXPECT_FALSE(decode_utf8(bad).has_value()) << testing::PrintToString(bad);
    }
}

TEST(Unicode, RepairReplacesMaximalIllFormedParts) {
    EXPECT_EQ(repair_utf8("ok \xE2\x9C\x93"), "ok \xE2\x9C\x93");
    // A truncated three-byte sequence is one replacement; a stray continuation byte another.
    EXPECT_EQ(repair_utf8("a\xE2\x9C" "b\x80" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
    EXPECT_EQ(decode_utf8_lossy("a\xFF"), std::u32string(U"a\uFFFD"));
    EXPECT_EQ(encode_utf8(decode_utf8_lossy("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
}

TEST(Unicode, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    EXPECT_EQ(trim_white_space(std::string_view("\u3000\t right_control \u00A0\u2028")), "right_control");
    EXPECT_EQ(trim_white_space(std::string_view("a b")), "a b");
    EXPECT_EQ(trim_white_space(std::u32string_view(U"\u2009x\u205F")), std::u32string_view(U"x"));
    EXPECT_TRUE(is_white_space(U'\u0085'));
    EXPECT_FALSE(is_white_space(U'\u200B'));  // zero-width space is not white space
}

TEST(Unicode, ShortensToAtMostTheGivenCharactersAndMarksTheCut) {
    struct Case {
        std::string text;
        std::size_t most;
        std::string expected;
    };
    const Case cases[] = {
        {"short", 5, "short"},                                  // fits exactly: unchanged
        {"longer", 5, "longe\u2026"},
        {"\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9\u2026"},        // characters, not bytes
        {"\U0001F600\U0001F600", 1, "\U0001F600\u2026"},
        {"a\xE2\x9C" "bc", 2, "a\xEF\xBF\xBD\u2026"},            // an ill-formed part counts once
        {"a\xFF", 5, "a\xFF"},                                  // a text that fits is not repaired
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shorten(c.text, c.most), c.expected) << testing::PrintToString(c.text);
    // Only the kept part is read: a text of millions of characters is cut as fast as a short one.
    EXPECT_EQ(shorten(std::string(26 * 1024 * 1024, 'x'), 3), "xxx\u2026");
}

// Characters that make a line read in another order than it is stored, or break it in an
// editor, are escaped as the control characters are.
TEST(Unicode, EscapesBidirectionalControlsAndLineSeparators) {
    const char32_t escaped[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
                                0x2066, 0x2067, 0x2068, 0x2069, 0x2028, 0x2029};
    for (char32_t c : escaped) {
        const std::string text = "a" + encode_utf8(std::u32string(1, c)) + "b";
        EXPECT_TRUE(needs_control_escape(text)) << std::hex << static_cast<uint32_t>(c);
        EXPECT_EQ(escape_control(text), fmt::format("a\\u{{{:x}}}b", static_cast<uint32_t>(c)));
    }
    // Their neighbours, and ordinary non-ASCII text, are left as they are.
    for (std::string_view kept : {"\u200D", "\u202F", "\u2065", "\u206A", "\u0627\u0644", "\u00E9 \u2014"}) {
        EXPECT_FALSE(needs_control_escape(kept)) << testing::PrintToString(kept);
        EXPECT_EQ(escape_control(kept), kept);
    }
}
