#pragma once
#include "framework/image.hpp"

namespace app_lib::context {

inline constexpr uint32_t kDefaultWindowIconSize = 32;

// The product mark, a white microphone on a black square with transparent rounded corners,
// drawn at `size` x `size` pixels, RGBA, rows from the top. The installed icon files are
// drawn by it too, so every picture of the application is the same.
framework::Image product_mark(uint32_t size);

// The mark at 32 x 32: the windows' icon and the tray's first image.
framework::Image default_window_icon();

}  // namespace app_lib::context
