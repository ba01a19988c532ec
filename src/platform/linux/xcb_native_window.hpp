#pragma once
// NativeWindows on X11 through its own xcb connection (window ids are server-wide, so the
// hints can be set beside the toolkit's connection):
// - topmost: the EWMH state _NET_WM_STATE_ABOVE, and a restack to the top;
// - tool window: _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, and the ICCCM
//   input hint set to false so the window manager never gives it the focus;
// - resize: a plain configure request.
// States go in as EWMH asks: as a client message to the root window (for a window the window
// manager already manages) and, while the window is unmapped, merged into its property.
#include <mutex>
#include <optional>
#include <string>

#include "platform/native_window.hpp"

struct xcb_connection_t;

namespace platform::linux_backend {

class XcbNativeWindows : public NativeWindows {
public:
    // Connects on first use, to the display named by DISPLAY.
    XcbNativeWindows();
    ~XcbNativeWindows() override;
    XcbNativeWindows(const XcbNativeWindows&) = delete;
    XcbNativeWindows& operator=(const XcbNativeWindows&) = delete;

    framework::Result<void> set_topmost(uint64_t window) override;
    framework::Result<void> set_tool_window_style(uint64_t window) override;
    framework::Result<void> resize(uint64_t window, int32_t width, int32_t height) override;

private:
    struct Atoms {
        uint32_t net_wm_state = 0;
        uint32_t above = 0;
        uint32_t skip_taskbar = 0;
        uint32_t skip_pager = 0;
    };

    framework::Result<xcb_connection_t*> connection();
    framework::Result<void> add_states(xcb_connection_t* c, uint32_t window, uint32_t first, uint32_t second);
    framework::Result<void> clear_input_hint(xcb_connection_t* c, uint32_t window);

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    Atoms atoms_;
};

}  // namespace platform::linux_backend
