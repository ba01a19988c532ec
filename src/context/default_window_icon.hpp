#pragma once
#include "framework/image.hpp"

namespace app_lib::context {

inline constexpr uint32_t kDefaultWindowIconSize = 32;

// The product mark, a white microphone on a black square with transparent rounded corners:
// 32 x 32 RGBA, rows from the top. It is the windows' icon and the tray's first image.
framework::Image default_window_icon();

}  // namespace app_lib::context
