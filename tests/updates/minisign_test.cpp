// minisign signatures made by the real tool, checked by the updater, and every way a changed
// signature, key id or trusted comment must be refused.
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/services/updater/minisign.hpp"
#include "minisign_tool.hpp"

namespace {

using framework::updater::decode_base64;
using framework::updater::MinisignPublicKey;
using framework::updater::parse_public_key_file;
using framework::updater::verify_file_signature;
using services_test::TempFolder;
using updates_test::base64;
using updates_test::MinisignKeyPair;

// Far above the test files: only the test of the limit itself reaches it.
constexpr uint64_t kLegacyLimit = 1 << 20;

// Splits at line feeds and keeps only lines that end in one: "a\nb\n" gives a and b, while "a\nb"
// gives just a. Empty text gives an empty list, so callers that index the result need a complete
// signature text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Ends each line with a line feed, the last one too, so it restores exactly what lines_of split,
// provided that text ended in one.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The signature text with one byte of its decoded line `line` (1: signature, 3: global
// signature) or of its trusted comment (line 2) flipped.
std::string flipped(const std::string& signature, size_t line, size_t byte) {
    auto lines = lines_of(signature);
    if (line == 2) {
        // The prefix is 17 characters long, so byte 0 of the comment is character 17 of the line.
        // The prefix stays intact, which keeps the file well formed and leaves only the comment's
        // content wrong.
        lines[2][std::string("trusted comment: ").size() + byte] ^= 0x01;
    } else {
        // The flip is made on the decoded bytes and encoded again, so the line remains valid
        // Base64 of the same length. Flipping a character of the text could instead be refused as
        // malformed and never reach the check under test.
        std::string bytes = *decode_base64(lines[line]);
        bytes[byte] ^= 0x01;
        lines[line] = base64(bytes);
    }
    return joined(lines);
}

// Gives each test its own folder, key pair and update file, since the framework builds a new
// fixture object per test. The folder must stay declared before the keys, whose initializer runs
// the tool inside it.
class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init answers 0 the first time, 1 when it was already initialised and -1 on
        // failure, so later tests in the same process still pass this line.
        ASSERT_GE(sodium_init(), 0);
        update_ = folder_.path() / "update.bin";
        // 25 bytes of script and 5000 of filler make 5025 bytes, well under the 1048576 of
        // kLegacyLimit.
        updates_test::write_file(update_, std::string("#!/bin/sh\necho new build\n") + std::string(5000, 'x'));
    }

    // Reads and parses the key file anew on each call. The result is dereferenced unchecked, so it
    // relies on the tool having written a valid file.
    MinisignPublicKey key() const { return *parse_public_key_file(keys_.public_key_file()); }

    TempFolder folder_;
    MinisignKeyPair keys_{folder_.path(), "release"};
    std::filesystem::path update_;
};

TEST_F(MinisignTest, PreHashedAndLegacySignaturesOfTheToolVerifyAndAnswerTheTrustedComment) {
    for (bool legacy : {false, true}) {
        std::string signature = keys_.sign(update_, legacy, "version:1.4.0\ttimestamp:1");
        // The decoded signature line starts with two letters naming the form. They differ only in
        // the case of the second, so the comparison must be case-sensitive.
        std::string algorithm = decode_base64(lines_of(signature)[1])->substr(0, 2);
        EXPECT_EQ(algorithm, legacy ? "Ed" : "ED");
        auto verified = verify_file_signature(update_, signature, key(), kLegacyLimit);
        ASSERT_TRUE(verified) << (legacy ? "legacy: " : "pre-hashed: ") << verified.error_text();
        // The answer is the comment without its "trusted comment: " prefix, and the tab inside it
        // must survive signing and parsing.
        EXPECT_EQ(*verified, "version:1.4.0\ttimestamp:1");
    }
}

// The legacy form can only be checked with the whole file in memory: above the limit it is
// refused without reading the file in, while the pre-hashed form of the same file streams.
TEST_F(MinisignTest, ALegacySignatureIsRefusedForAFileAboveTheLimit) {
    const uint64_t size = std::filesystem::file_size(update_);
    const std::string legacy = keys_.sign(update_, true);
    // Both signatures go to the same .minisig path, but sign returns the text it read back, so the
    // second call does not disturb the first result.
    const std::string pre_hashed = keys_.sign(update_);
    EXPECT_TRUE(verify_file_signature(update_, legacy, key(), size));
    // The limit is inclusive: with a file of 5025 bytes, a limit of 5025 accepts and 5024 refuses.
    auto refused = verify_file_signature(update_, legacy, key(), size - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "The update has a legacy signature, which is only checked for files up to " + std::to_string(size - 1) +
                  " bytes; sign it in the default pre-hashed form");
    // Even a limit of 0 does not matter here, which shows that the limit applies to the legacy
    // form alone.
    EXPECT_TRUE(verify_file_signature(update_, pre_hashed, key(), 0));
}

TEST_F(MinisignTest, EveryFlippedByteOfSignatureKeyIdAndTrustedCommentIsRefused) {
    for (bool legacy : {false, true}) {
        const std::string signature = keys_.sign(update_, legacy);
        const std::string comment = lines_of(signature)[2].substr(std::string("trusted comment: ").size());
        struct Region {
            const char* what;
            size_t line, first, count;
            const char* error;
        };
        // The decoded signature line holds 2 + 8 + 64 = 74 bytes, so the first three regions cover
        // it without a gap. A flipped lowest bit turns "ED" into "DD" or "EE" and "Ed" into "Dd"
        // or "Ee", so it cannot turn one form into the other. The global signature also covers the
        // signature bytes, yet a change there must be reported as a mismatch with the file.
        const Region regions[] = {
            {"algorithm", 1, 0, 2, "unsupported algorithm"},
            {"key id", 1, 2, 8, "not with the configured key"},
            {"signature", 1, 10, 64, "does not match the downloaded file"},
            {"trusted comment", 2, 0, comment.size(), "trusted comment does not verify"},
            {"global signature", 3, 0, 64, "trusted comment does not verify"},
        };
        for (const Region& region : regions) {
            for (size_t byte = region.first; byte < region.first + region.count; ++byte) {
                auto verified =
                    verify_file_signature(update_, flipped(signature, region.line, byte), key(), kLegacyLimit);
                ASSERT_FALSE(verified) << region.what << " byte " << byte << (legacy ? " (legacy)" : "");
                EXPECT_NE(verified.error_text().find(region.error), std::string::npos)
                    << region.what << " byte " << byte << ": " << verified.error_text();
            }
        }
    }
}

TEST_F(MinisignTest, AnotherKeyOrOtherBytesAreRefused) {
    const std::string signature = keys_.sign(update_);
    MinisignKeyPair other(folder_.path(), "other");
    // The second pair has its own key id, so this refusal is decided by the id and says nothing
    // yet about the signature itself.
    auto other_key = *parse_public_key_file(other.public_key_file());

    auto by_key_id = verify_file_signature(update_, signature, other_key, kLegacyLimit);
    ASSERT_FALSE(by_key_id);
    EXPECT_NE(by_key_id.error_text().find("not with the configured key"), std::string::npos);

    // The key id is only a label: another key that claims our id still fails on the signature.
    MinisignPublicKey impostor = other_key;
    impostor.key_id = key().key_id;
    auto by_key = verify_file_signature(update_, signature, impostor, kLegacyLimit);
    ASSERT_FALSE(by_key);
    EXPECT_NE(by_key.error_text().find("does not match the downloaded file"), std::string::npos);

    auto other_bytes_file = folder_.path() / "other.bin";
    // One appended byte is enough: the signature and key stay genuine and only the file differs.
    updates_test::write_file(other_bytes_file, updates_test::read_file(update_) + "!");
    auto by_bytes = verify_file_signature(other_bytes_file, signature, key(), kLegacyLimit);
    ASSERT_FALSE(by_bytes);
    EXPECT_NE(by_bytes.error_text().find("does not match the downloaded file"), std::string::npos);
}

TEST_F(MinisignTest, MalformedSignatureFilesAreRefusedWithTheReason) {
    // A genuine signature has four lines: untrusted comment, signature, trusted comment, global
    // signature. Each case but the empty one starts from these and spoils a single thing, so the
    // reason can be tied to it.
    auto lines = lines_of(keys_.sign(update_));
    // The shortened lines are still decodable Base64 and must fail on their length. 40 characters
    // give 30 bytes where 74 are needed, and the last line without its first 4 of 88 characters
    // gives 61 bytes instead of 64.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "fewer than four lines"},
        {joined({lines[0], lines[1], lines[2]}), "fewer than four lines"},
        {joined({"comment: x", lines[1], lines[2], lines[3]}), "not an untrusted comment"},
        {joined({lines[0], lines[1], "comment: x", lines[3]}), "not a trusted comment"},
        {joined({lines[0], "not base64!", lines[2], lines[3]}), "signature line is not a Base64 signature"},
        {joined({lines[0], lines[1].substr(0, 40), lines[2], lines[3]}), "signature line is not a Base64 signature"},
        {joined({lines[0], lines[1], lines[2], lines[3].substr(4)}), "last line is not a Base64 signature"},
    };
    for (const auto& [text, reason] : cases) {
        auto verified = verify_file_signature(update_, text, key(), kLegacyLimit);
        ASSERT_FALSE(verified) << reason;
        EXPECT_NE(verified.error_text().find("malformed"), std::string::npos) << verified.error_text();
        EXPECT_NE(verified.error_text().find(reason), std::string::npos) << verified.error_text();
    }
}

TEST_F(MinisignTest, TheConfiguredBase64FormOfThePublicKeyFileIsRead) {
    const std::string file = keys_.public_key_file();
    auto from_base64 = framework::updater::parse_public_key_base64(base64(file));
    ASSERT_TRUE(from_base64) << from_base64.error_text();
    EXPECT_EQ(from_base64->key, key().key);
    // minisign prints the id in the file's comment as a number, without leading zeros, so the
    // file (152 Base64 characters at most) is shorter for an id that has them.
    EXPECT_LE(base64(file).size(), 152u);
    // The leading zeros are stripped to match the tool's way of printing: an id text of 00AB12
    // would be looked for as AB12.
    std::string id = framework::updater::key_id_text(from_base64->key_id);
    id.erase(0, id.find_first_not_of('0'));
    EXPECT_NE(file.find("public key " + id), std::string::npos) << file;

    EXPECT_FALSE(framework::updater::parse_public_key_base64("bm90IGEga2V5"));
    EXPECT_FALSE(framework::updater::parse_public_key_base64("%%%"));
}

}  // namespace
