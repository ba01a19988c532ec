/*
 * Alternates between handing queued X events to the handler and sleeping until the X socket or the
 * stop descriptor becomes readable.
 */
#include "x11_event_loop.hpp"

#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace framework::x11 {

void serve_events(xcb_connection_t* connection, int stop_fd, const std::function<void(xcb_generic_event_t*)>& handle) {
    std::array<pollfd, 2> watched = {pollfd{xcb_get_file_descriptor(connection), POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
    while (!xcb_connection_has_error(connection)) {
        // Events already in xcb's queue do not make the socket readable, so the queue is emptied
        // before each wait.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(event);
            std::free(event);
        }
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
        if (watched[1].revents & POLLIN) break;
    }
}

}  // namespace framework::x11
