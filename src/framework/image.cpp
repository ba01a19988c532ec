/*
 * Converts between PNG bytes and tightly packed RGBA pixels, using QImage as the codec in both
 * directions.
 */
#include "image.hpp"

#include <QBuffer>
#include <QImage>

namespace framework {

Result<Image> decode_png(std::span<const uint8_t> png) {
    QImage decoded;
    if (!decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) {
        return make_error("failed to decode PNG image");
    }
    // PNGs may be grey, palette or 16-bit; converting first fixes four bytes per pixel in R, G, B,
    // A order for the copy below.
    QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    Image image;
    image.width = static_cast<uint32_t>(rgba.width());
    image.height = static_cast<uint32_t>(rgba.height());
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Rows are copied singly so the result is packed whatever stride QImage uses: at width 3, row
    // 2 starts at byte 24.
    for (uint32_t row = 0; row < image.height; ++row) {
        const uchar* line = rgba.constScanLine(static_cast<int>(row));
        std::copy(line, line + image.width * 4, image.rgba.begin() + static_cast<std::ptrdiff_t>(row * image.width * 4));
    }
    return image;
}

Result<std::vector<uint8_t>> encode_png(const Image& image) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t{image.width} * image.height * 4) {
        return make_error("failed to encode PNG image: the size does not match the pixels");
    }
    // QImage only borrows these pixels, so `image` must stay alive and unchanged until save()
    // returns.
    QImage picture(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                   static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return make_error("failed to encode PNG image");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace framework
