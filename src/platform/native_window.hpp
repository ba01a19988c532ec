#pragma once
// Window-manager hints and stacking of a top-level window, addressed by its native id (an
// X11 window on Linux). The small windows use it for what the framework's window settings
// cannot re-assert on every show: staying on top, staying out of the taskbar and pager,
// never taking the input focus, and a repaint nudge.
//
// Errors carry the system's reason only, written as its message followed by the code in
// parentheses; callers put their own prefix in front.
#include <cstdint>

#include "framework/result.hpp"

namespace platform {

class NativeWindows {
public:
    virtual ~NativeWindows() = default;

    // Keeps the window above normal windows and lifts it there now, without activating it.
    virtual framework::Result<void> set_topmost(uint64_t window) = 0;
    // Keeps the window out of the taskbar and the pager and tells the window manager never
    // to give it the input focus.
    virtual framework::Result<void> set_tool_window_style(uint64_t window) = 0;
    // Changes the window's size in physical pixels, keeping its position and stacking.
    virtual framework::Result<void> resize(uint64_t window, int32_t width, int32_t height) = 0;
};

}  // namespace platform
