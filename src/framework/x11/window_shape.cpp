/*
 * Turns a rounded box into whole-pixel rectangles and sets or removes them as the bounding shape
 * of an X window. Computing the rows is plain arithmetic without a connection, and its result can
 * go straight to set_bounding_shape. The two functions that change the shape flush at once but do
 * not wait for the server, so they report no failure.
 */
#include "window_shape.hpp"

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace framework::x11 {

namespace {

// The largest coordinate X carries (signed 16-bit); a window is never larger.
constexpr int kLargestCoordinate = INT16_MAX;

}  // namespace

bool is_finite(const RoundedBox& box) {
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.width) &&
           std::isfinite(box.height) && std::isfinite(box.radius);
}

std::vector<xcb_rectangle_t> rounded_box_rectangles(const RoundedBox& reported, WindowExtent window) {
    std::vector<xcb_rectangle_t> rectangles;
    // This comes before any clamping: a NaN passes through std::clamp unchanged, and converting it
    // to int below would be undefined.
    if (!is_finite(reported) || reported.width <= 0 || reported.height <= 0) return rectangles;
    const double window_width = std::clamp(window.width, 0, kLargestCoordinate);
    const double window_height = std::clamp(window.height, 0, kLargestCoordinate);
    // The part of the box inside the window; the sums may overflow to infinity, which clamps too.
    const double left = std::clamp(reported.left, 0.0, window_width);
    const double top = std::clamp(reported.top, 0.0, window_height);
    const double right = std::clamp(reported.left + reported.width, 0.0, window_width);
    const double bottom = std::clamp(reported.top + reported.height, 0.0, window_height);
    if (right <= left || bottom <= top) return rectangles;
    const double radius = std::clamp(reported.radius, 0.0, std::min(right - left, bottom - top) / 2);
    for (auto y = static_cast<int>(std::floor(top)); y < static_cast<int>(std::ceil(bottom)); ++y) {
        const double centre = y + 0.5;
        if (centre < top || centre >= bottom) continue;
        // How far the row's centre lies inside a corner's quarter circle, vertically.
        const double into_corner = std::max({0.0, top + radius - centre, centre - (bottom - radius)});
        // With left 0, right 40, top 0 and radius 10, row 0 has its centre at 0.5 and lies 9.5
        // into the corner; the inset is 10 - sqrt(9.75), about 6.88, so the row runs from 7 to 33.
        // Between the corners into_corner is 0 and so is the inset. The inner max keeps a rounding
        // error from giving sqrt a negative number.
        const double inset = radius - std::sqrt(std::max(0.0, radius * radius - into_corner * into_corner));
        const auto x0 = static_cast<int>(std::lround(left + inset));
        const auto x1 = static_cast<int>(std::lround(right - inset));
        if (x1 <= x0) continue;
        if (!rectangles.empty()) {
            auto& last = rectangles.back();
            // A row joins the last rectangle only when it follows directly below with the same
            // extent; a skipped row ends the run.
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
    // XCB_NONE in place of a mask removes the shape, unlike an empty rectangle list, which hides
    // the window.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_flush(connection);
}

}  // namespace framework::x11
