/*
 * Draws the product mark in code at the requested size. Each pixel takes a grid of sample points,
 * maps them onto a 32-unit drawing and tests them against fixed shapes: the background decides how
 * opaque the pixel is, the microphone's parts how white. Nothing is kept between calls.
 */
#include "context/default_window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace app_lib::context {
namespace {

struct RoundedRect {
    double left, top, right, bottom, radius;

    // Clamping finds the nearest point of the rectangle shrunk by the radius, so only the corners
    // are cut. In the background, (1, 1) clamps to (7, 7), about 8.49 away, and falls outside the
    // radius of 7.
    bool contains(double x, double y) const {
        if (x < left || x > right || y < top || y > bottom) return false;
        const double cx = std::clamp(x, left + radius, right - radius);
        const double cy = std::clamp(y, top + radius, bottom - radius);
        return std::hypot(x - cx, y - cy) <= radius;
    }
};

constexpr RoundedRect kBackground{0, 0, 32, 32, 7};
// The radius is half the width, which makes both ends half circles.
constexpr RoundedRect kCapsule{12.5, 5.5, 19.5, 18.5, 3.5};
constexpr RoundedRect kStem{15.1, 22.5, 16.9, 26.5, 0};
constexpr RoundedRect kBase{11.5, 25.5, 20.5, 27.3, 0.9};

// The U-shaped holder around the lower half of the capsule.
bool in_holder(double x, double y) {
    const double distance = std::hypot(x - 16.0, y - 14.5);
    return y >= 14.5 && distance >= 6.6 && distance <= 8.4;
}

bool in_sign(double x, double y) {
    return kCapsule.contains(x, y) || kStem.contains(x, y) || kBase.contains(x, y) || in_holder(x, y);
}

}  // namespace

framework::Image product_mark(uint32_t size) {
    constexpr int kSamples = 4;  // per axis: edges are anti-aliased by coverage
    // The shapes above are laid out on a 32-unit square; other sizes scale the samples.
    const double units_per_pixel = 32.0 / size;
    framework::Image icon;
    icon.width = icon.height = size;
    icon.rgba.resize(size_t{size} * size * 4);

    for (uint32_t row = 0; row < size; ++row) {
        for (uint32_t column = 0; column < size; ++column) {
            int covered = 0, white = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (column + (sx + 0.5) / kSamples) * units_per_pixel;
                    const double y = (row + (sy + 0.5) / kSamples) * units_per_pixel;
                    if (!kBackground.contains(x, y)) continue;
                    ++covered;
                    if (in_sign(x, y)) ++white;
                }
            }
            uint8_t* pixel = &icon.rgba[(size_t{row} * size + column) * 4];
            // White is a share of the covered samples, not of all 16, so edges fade through alpha
            // alone: 8 covered with 4 white give grey 128 and alpha 128. With none covered the
            // division is skipped.
            const uint8_t grey = covered == 0 ? 0 : static_cast<uint8_t>(std::lround(255.0 * white / covered));
            pixel[0] = pixel[1] = pixel[2] = grey;
            pixel[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
        }
    }
    return icon;
}

framework::Image default_window_icon() { return product_mark(kDefaultWindowIconSize); }

}  // namespace app_lib::context
