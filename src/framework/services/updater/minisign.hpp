#pragma once
// minisign signatures: the public-key file and the four-line signature file, checked with
// Ed25519. Both signature forms are accepted: "ED" signs the file's BLAKE2b-512 hash and is
// checked reading the file in chunks; the legacy "Ed" signs the file's bytes themselves, which
// Ed25519 can only check with the whole file in memory, so it is refused for files above a
// limit the caller gives. The trusted comment carries its own (global) signature, which must
// verify too, so a signature line cannot be paired with another comment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace framework::updater {

struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

// Key ids as minisign prints them: 16 upper-case hex digits.
std::string key_id_text(const std::array<uint8_t, 8>& key_id);

// The text of a public-key file (an untrusted comment line, then the key line).
Result<MinisignPublicKey> parse_public_key_file(std::string_view text);
// The configured form: the Base64 text of that whole file.
Result<MinisignPublicKey> parse_public_key_base64(std::string_view base64);

// Checks `file` against the text of a .minisig file made by the holder of `key`. Answers the
// trusted comment, which is then known to come from the key's holder.
Result<std::string> verify_file_signature(const std::filesystem::path& file, std::string_view signature_file,
                                          const MinisignPublicKey& key, uint64_t max_legacy_bytes);

// Base64 (standard alphabet, padded) to bytes; an error for anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace framework::updater
