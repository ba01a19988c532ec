#pragma once
// The bounding shape of a window (the X SHAPE extension): the pixels outside it are not part
// of the window at all, so the desktop shows through them with or without a compositor.
#include <xcb/xcb.h>

#include <vector>

namespace framework::x11 {

// A rounded rectangle in device pixels of the window; the radius is cut to half the shorter side.
struct RoundedBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double radius = 0;
};

// The size of a window in device pixels.
struct WindowExtent {
    int width = 0;
    int height = 0;
};

// Whether every value of the box is a finite number.
bool is_finite(const RoundedBox& box);

// The box as whole-pixel rows: a pixel is inside when its centre is. Rows of equal extent
// are merged, so a pill is a few dozen rectangles. The box comes from a page, which may report
// any size: it is first cut to the window (and the window to the 16-bit coordinates of X), so
// there are never more rows than the window is high and no coordinate overflows. A box that is
// not finite has no rows.
std::vector<xcb_rectangle_t> rounded_box_rectangles(const RoundedBox& box, WindowExtent window);

// Makes the rectangles all of the window that shows; an empty list shows nothing of it.
void set_bounding_shape(xcb_connection_t* connection, xcb_window_t window,
                        const std::vector<xcb_rectangle_t>& rectangles);
// The whole window shows again.
void clear_bounding_shape(xcb_connection_t* connection, xcb_window_t window);

}  // namespace framework::x11
