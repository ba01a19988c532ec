/*
 * Reads minisign key and signature texts and checks a file on disk against them with libsodium.
 * The parsers split the text into lines, decode the Base64 ones and copy fixed-size fields out of
 * the decoded bytes. A check parses the signature, compares algorithm and key id, reads or hashes
 * the file, and last verifies the signature over the comment. The trusted comment is handed back
 * only when all of these pass.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace framework::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// With Ed25519's 64-byte signatures this is 74 bytes, and the 32-byte keys below make 42. The
// parsers demand these exact sizes, which keeps their fixed offsets (2 for the key id, 10 for what
// follows it) inside the decoded data.
constexpr size_t kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;     // algorithm, key id, signature
constexpr size_t kPublicKeyLineBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;  // algorithm, key id, key
constexpr size_t kReadChunk = 1 << 16;

bool sodium_ready() {
    // sodium_init() answers 0 the first time, 1 when the library was already set up and -1 on
    // failure, so both non-negative results count. The static runs it once, even with several
    // threads arriving together.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, so the caller's text must outlive them. A final line end adds
    // no empty line: "a\r\nb\n" gives "a" and "b", and empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // Leaving here matters: npos + 1 wraps to 0, so remove_prefix would drop nothing and the
        // loop would never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

struct SignatureFile {
    std::string algorithm;
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<uint8_t, crypto_sign_BYTES> global_signature{};
};

Error malformed(std::string_view why) { return make_error(fmt::format("The update signature is malformed: {}", why)); }

Result<SignatureFile> parse_signature_file(std::string_view text) {
    auto lines = split_lines(text);
    if (lines.size() < 4) return malformed("it has fewer than four lines");
    if (!lines[0].starts_with(kUntrustedPrefix)) return malformed("the first line is not an untrusted comment");
    if (!lines[2].starts_with(kTrustedPrefix)) return malformed("the third line is not a trusted comment");
    auto signature_line = decode_base64(lines[1]);
    if (!signature_line || signature_line->size() != kSignatureLineBytes) {
        return malformed("the signature line is not a Base64 signature");
    }
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return malformed("the last line is not a Base64 signature");

    SignatureFile parsed;
    parsed.algorithm = signature_line->substr(0, 2);
    std::copy_n(signature_line->begin() + 2, 8, parsed.key_id.begin());
    std::copy_n(signature_line->begin() + 10, crypto_sign_BYTES, parsed.signature.begin());
    parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    std::copy_n(global->begin(), crypto_sign_BYTES, parsed.global_signature.begin());
    return parsed;
}

bool verify(const std::array<uint8_t, crypto_sign_BYTES>& signature, const unsigned char* message, size_t length,
            const MinisignPublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

Error unreadable(const std::filesystem::path& file) {
    return make_error(fmt::format("Cannot read the downloaded update {}", file.string()));
}

// The whole file, for the legacy form: refused by its size before anything is read when it is
// above `max_bytes`, so no more than that is ever held in memory.
Result<std::vector<unsigned char>> read_whole_file(const std::filesystem::path& file, uint64_t max_bytes) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    if (error) return unreadable(file);
    if (size > max_bytes) {
        return make_error(fmt::format(
            "The update has a legacy signature, which is only checked for files up to {} bytes; "
            "sign it in the default pre-hashed form",
            max_bytes));
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes(size);
    // A file that shrank after its size was taken gives a short read, which sets the fail bit and
    // is reported as unreadable.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return unreadable(file);
    }
    return bytes;
}

// BLAKE2b-512 of the file, read in chunks: the pre-hashed form never holds the file in memory.
Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> hash_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return unreadable(file);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> chunk(kReadChunk);
    // The last read is usually short: it fails, yet gcount() holds the bytes it got. A 100000-byte
    // file gives 65536, then 34464 with the stream failed, then 0, which ends the loop. Testing
    // read() alone would leave the tail out of the hash.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // End of file sets only the eof and fail bits; the bad bit means a real read error, and then
    // the hash would cover just part of the file.
    if (in.bad()) return unreadable(file);
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

Result<bool> file_signature_matches(const std::filesystem::path& file, const SignatureFile& signature,
                                    const MinisignPublicKey& key, uint64_t max_legacy_bytes) {
    // The caller has already limited the algorithm to "Ed" or "ED", so what is not "ED" here is
    // the legacy form. An error result means the file could not be read or was refused, while
    // false means it was read and does not match.
    if (signature.algorithm == "ED") {
        auto digest = hash_file(file);
        if (!digest) return digest.error();
        return verify(signature.signature, digest->data(), digest->size(), key);
    }
    auto bytes = read_whole_file(file, max_legacy_bytes);
    if (!bytes) return bytes.error();
    return verify(signature.signature, bytes->data(), bytes->size(), key);
}

}  // namespace

std::string key_id_text(const std::array<uint8_t, 8>& key_id) {
    // Stored little-endian; minisign prints the number.
    std::string text;
    // Walks the bytes from last to first: 01 02 03 04 05 06 07 08 becomes "0807060504030201".
    for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) text += fmt::format("{:02X}", *byte);
    return text;
}

Result<std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return make_error("libsodium could not be initialised");
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium stops at the first character it cannot use and can still report
    // success, so `end` must also have reached the end of the text. A trailing line break is
    // therefore refused too.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return make_error("not Base64 text");
    }
    bytes.resize(length);
    return bytes;
}

Result<MinisignPublicKey> parse_public_key_file(std::string_view text) {
    auto lines = split_lines(text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
        return make_error("The update public key is not a minisign public-key file");
    }
    auto key_line = decode_base64(lines[1]);
    if (!key_line || key_line->size() != kPublicKeyLineBytes || key_line->substr(0, 2) != "Ed") {
        return make_error("The update public key is not a minisign Ed25519 key");
    }
    MinisignPublicKey key;
    std::copy_n(key_line->begin() + 2, 8, key.key_id.begin());
    std::copy_n(key_line->begin() + 10, crypto_sign_PUBLICKEYBYTES, key.key.begin());
    return key;
}

Result<MinisignPublicKey> parse_public_key_base64(std::string_view base64) {
    auto file = decode_base64(base64);
    if (!file) return make_error("The update public key is not Base64 text");
    // Base64 is undone twice: above for the whole file, then in this call for its key line.
    return parse_public_key_file(*file);
}

Result<std::string> verify_file_signature(const std::filesystem::path& file, std::string_view signature_file,
                                          const MinisignPublicKey& key, uint64_t max_legacy_bytes) {
    if (!sodium_ready()) return make_error("libsodium could not be initialised");
    auto signature = parse_signature_file(signature_file);
    if (!signature) return signature.error();
    if (signature->algorithm != "Ed" && signature->algorithm != "ED") {
        return make_error("The update signature uses an unsupported algorithm");
    }
    // A differing id ends the check before the file is read and lets the message name both keys. A
    // matching id proves nothing by itself; the signatures below decide.
    if (signature->key_id != key.key_id) {
        return make_error(fmt::format("The update was signed with key {}, not with the configured key {}",
                                      key_id_text(signature->key_id), key_id_text(key.key_id)));
    }
    auto matches = file_signature_matches(file, *signature, key, max_legacy_bytes);
    if (!matches) return matches.error();
    if (!*matches) return make_error("The update signature does not match the downloaded file");

    // The global signature is made over the 64 raw signature bytes followed by the comment's text,
    // without its prefix or line end. This order must stay, or no genuine comment verifies.
    std::vector<unsigned char> global_message(signature->signature.begin(), signature->signature.end());
    global_message.insert(global_message.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
    if (!verify(signature->global_signature, global_message.data(), global_message.size(), key)) {
        return make_error("The update signature's trusted comment does not verify");
    }
    return signature->trusted_comment;
}

}  // namespace framework::updater
