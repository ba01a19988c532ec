#pragma once
// The foreground window from the window manager's _NET_ACTIVE_WINDOW (the input focus when no
// EWMH window manager runs), its process from _NET_WM_PID or the X-Resource extension, the
// executable from /proc, and activation by the EWMH request (answered once the window manager
// made the window active, at most a second later).
#include "platform/window_focus.hpp"
#include "xcb_connection.hpp"

namespace platform::linux_backend {

class X11WindowFocus : public WindowFocus {
public:
    std::optional<FocusedWindow> foreground_window() override;
    std::optional<std::string> executable_path(uint32_t process_id) override;
    bool activate(WindowId window) override;
    uint32_t current_process_id() override;

private:
    // The window the window manager names active; nothing when no window manager names one.
    std::optional<xcb_window_t> ewmh_active_window(xcb_connection_t* connection);
    uint32_t window_process_id(xcb_connection_t* connection, xcb_window_t window);

    XcbConnection x_;
};

}  // namespace platform::linux_backend
