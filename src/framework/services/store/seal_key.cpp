/*
 * Creates, encodes and applies the key that seals store text with libsodium. seal writes marker,
 * nonce and box in one string, and open takes them apart by the same fixed sizes, so the two must
 * change together. The functions that create a key initialise libsodium first, so seal and open
 * can rely on it.
 */
#include "seal_key.hpp"

#include <sodium.h>

#include <stdexcept>

namespace framework::services {

namespace {

// The header spells out the size without including sodium.h; this stops the build if the two ever
// differ.
static_assert(SealKey::kBytes == crypto_secretbox_KEYBYTES);

constexpr std::string_view kMarker = "zarn-sealed-store-1\n";

void ensure_sodium() {
    // Safe to call from several threads and more than once.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

SealKey SealKey::random() {
    ensure_sodium();
    SealKey key;
    crypto_secretbox_keygen(key.bytes_.data());
    return key;
}

std::optional<SealKey> SealKey::from_text(std::string_view text) {
    ensure_sodium();
    SealKey key;
    std::size_t length = 0;
    // Text with characters outside the Base64 alphabet, or with more than 32 bytes in it, fails to
    // decode. Shorter input decodes without complaint, for example to 31 bytes, which is why the
    // length is compared too.
    if (sodium_base642bin(key.bytes_.data(), key.bytes_.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != kBytes) {
        return std::nullopt;
    }
    return key;
}

// Each copy of a key wipes its own bytes. sodium_memzero is used because a plain memset before the
// end of an object's life may be optimised away.
SealKey::~SealKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

std::string SealKey::to_text() const {
    // For 32 bytes this is 45: 44 Base64 characters and the NUL that libsodium writes.
    std::string text(sodium_base64_ENCODED_LEN(kBytes, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes_.data(), bytes_.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string SealKey::seal(std::string_view text) const {
    std::string sealed(kMarker);
    std::size_t header = sealed.size();
    // The marker takes 20 bytes, the nonce 24 and the authentication tag 16, so a text of 10 bytes
    // becomes 70. The pointer below is taken after this resize, which may move the buffer.
    sealed.resize(header + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data() + header);
    // A nonce must not repeat under one key; drawing a new one each time also makes equal texts
    // seal differently.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(text.data()),
                          text.size(), nonce, bytes_.data());
    return sealed;
}

std::optional<std::string> SealKey::open(std::string_view sealed) const {
    if (!is_sealed(sealed)) return std::nullopt;
    std::string_view body = sealed.substr(kMarker.size());
    // Keeps the subtractions below from wrapping around. A body of exactly 40 bytes is valid and
    // opens to an empty text.
    if (body.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(body.data());
    std::size_t boxed = body.size() - crypto_secretbox_NONCEBYTES;
    std::string text(boxed - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(text.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   boxed, nonce, bytes_.data()) != 0) {
        return std::nullopt;
    }
    return text;
}

bool is_sealed(std::string_view content) { return content.starts_with(kMarker); }

}  // namespace framework::services
