#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "result.hpp"

namespace framework {

// Decoded picture: 8-bit red, green, blue and alpha per pixel, rows from the top.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes PNG bytes; an unreadable picture answers an error.
Result<Image> decode_png(std::span<const uint8_t> png);
// Encodes a picture as PNG bytes (8-bit RGBA, lossless); a picture whose size does not match
// its pixels answers an error.
Result<std::vector<uint8_t>> encode_png(const Image& image);

}  // namespace framework
