#pragma once
// The key that seals store files holding secrets (libsodium's secretbox: XSalsa20 and
// Poly1305). A sealed file is a fixed marker, a random nonce and the box of the file's text;
// the marker tells it from a plain JSON file, which always starts with "{" or white space.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace framework::services {

class SealKey {
public:
    static constexpr std::size_t kBytes = 32;

    static SealKey random();
    // The key from its Base64 text, or none when the text is not one key.
    static std::optional<SealKey> from_text(std::string_view text);

    SealKey(const SealKey& other) = default;
    SealKey& operator=(const SealKey& other) = default;
    ~SealKey();

    std::string to_text() const;
    std::string seal(std::string_view text) const;
    // The text inside, or none when the bytes were not sealed with this key or were changed.
    std::optional<std::string> open(std::string_view sealed) const;

private:
    SealKey() = default;
    std::array<unsigned char, kBytes> bytes_{};
};

// Whether file content carries the sealed-file marker.
bool is_sealed(std::string_view content);

}  // namespace framework::services
