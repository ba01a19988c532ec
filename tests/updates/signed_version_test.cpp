// The version a signed build vouches for in its trusted comment, against the one the feed offers.
#include <gtest/gtest.h>

#include <string>

#include "framework/services/updater/signed_version.hpp"

namespace {

using framework::updater::check_signed_version;

// The comment is read as fields separated by white space, and exactly one must start with
// "version:" and hold the offered version, character for character.
TEST(SignedVersion, OnlyTheOneSignedVersionFieldThatEqualsTheOfferedVersionIsAccepted) {
    struct Case {
        const char* comment;
        const char* error;  // empty: accepted
    };
    // A "v" prefix or a pre-release suffix makes the text differ, so both are refused. In
    // "version: 1.4.0" the space ends the field and leaves its value empty, which counts as no
    // version. Two version fields are refused even though the first one matches.
    const Case cases[] = {
        {"version:1.4.0", ""},
        {"timestamp:1765000000\tversion:1.4.0  file:zarn-voice", ""},
        {"version:1.3.9", "The update is signed as version 1.3.9, but the feed offers it as version 1.4.0"},
        {"version:1.4.0-rc.1", "The update is signed as version 1.4.0-rc.1, but the feed offers it as version 1.4.0"},
        {"version:v1.4.0", "The update is signed as version v1.4.0, but the feed offers it as version 1.4.0"},
        {"timestamp:1765000000\tfile:zarn-voice\thashed", "names no version"},
        {"zarn-voice 1.4.0", "names no version"},
        {"myversion:1.4.0", "names no version"},
        {"version: 1.4.0", "names no version"},
        {"", "names no version"},
        {"version:1.4.0 version:1.2.0", "names more than one version"},
    };
    for (const Case& item : cases) {
        auto checked = check_signed_version(item.comment, "1.4.0");
        // The accepted cases need their own branch, because searching a message for an empty
        // string succeeds on any message.
        if (std::string(item.error).empty()) {
            EXPECT_TRUE(checked) << item.comment << ": " << checked.error_text();
        } else {
            ASSERT_FALSE(checked) << item.comment;
            EXPECT_NE(checked.error_text().find(item.error), std::string::npos)
                << item.comment << ": " << checked.error_text();
        }
    }
}

}  // namespace
