#include "window_shape.hpp"

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>

namespace framework::x11 {

std::vector<xcb_rectangle_t> rounded_box_rectangles(const RoundedBox& box) {
    std::vector<xcb_rectangle_t> rectangles;
    if (box.width <= 0 || box.height <= 0) return rectangles;
    const double right = box.left + box.width;
    const double bottom = box.top + box.height;
    const double radius = std::clamp(box.radius, 0.0, std::min(box.width, box.height) / 2);
    for (auto y = static_cast<int>(std::floor(box.top)); y < static_cast<int>(std::ceil(bottom)); ++y) {
        const double centre = y + 0.5;
        if (centre < box.top || centre >= bottom) continue;
        // How far the row's centre lies inside a corner's quarter circle, vertically.
        const double into_corner = std::max({0.0, box.top + radius - centre, centre - (bottom - radius)});
        const double inset = radius - std::sqrt(std::max(0.0, radius * radius - into_corner * into_corner));
        const auto x0 = static_cast<int>(std::lround(box.left + inset));
        const auto x1 = static_cast<int>(std::lround(right - inset));
        if (x1 <= x0) continue;
        if (!rectangles.empty()) {
            auto& last = rectangles.back();
            if (last.x == x0 && last.width == x1 - x0 && last.y + last.height == y) {
                ++last.height;
                continue;
            }
        }
        rectangles.push_back({static_cast<int16_t>(x0), static_cast<int16_t>(y), static_cast<uint16_t>(x1 - x0), 1});
    }
    return rectangles;
}

void set_bounding_shape(xcb_connection_t* connection, xcb_window_t window,
                        const std::vector<xcb_rectangle_t>& rectangles) {
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                         0, static_cast<uint32_t>(rectangles.size()), rectangles.data());
    xcb_flush(connection);
}

void clear_bounding_shape(xcb_connection_t* connection, xcb_window_t window) {
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_flush(connection);
}

}  // namespace framework::x11
