#include <gtest/gtest.h>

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
