#pragma once
// Reads one X connection's events on the calling thread until the connection fails or
// `stop_fd` (an eventfd) becomes readable.
#include <xcb/xcb.h>

#include <functional>

namespace framework::x11 {

void serve_events(xcb_connection_t* connection, int stop_fd, const std::function<void(xcb_generic_event_t*)>& handle);

}  // namespace framework::x11
