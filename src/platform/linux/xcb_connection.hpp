#pragma once
// A connection of our own to the X server named by DISPLAY, opened on first use. xcb is
// thread-safe, so one connection serves every thread of its owner.
#include <xcb/xcb.h>

#include "framework/x11/xcb_support.hpp"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::linux_backend {

using framework::x11::XcbReply;
using framework::x11::xcb_owned;

class XcbConnection {
public:
    XcbConnection() = default;
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // Null when the display cannot be reached (or the connection broke).
    xcb_connection_t* get();
    xcb_window_t root();
    xcb_atom_t atom(const std::string& name);  // XCB_NONE when it cannot be interned; cached

private:
    std::mutex mutex_;
    bool tried_ = false;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::map<std::string, xcb_atom_t> atoms_;
};

}  // namespace platform::linux_backend
