// Asks an X11 window to close, as a window manager's close button does: a WM_DELETE_WINDOW
// message to the window itself. Usage: zarn-e2e-close-window <window id>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        return 2;
    }
    // Base 0 takes the number's base from its prefix, so 0x1a and 26 name the same window.
    const auto window = static_cast<xcb_window_t>(std::stoul(argv[1], nullptr, 0));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the X11 display\n");
        return 1;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data an array of 32-bit values: the protocol's atom goes first and the
    // time second, under the message type WM_PROTOCOLS.
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The empty mask sends the event to the client that created the window. In the checked form,
    // an error such as an unknown window id comes back from xcb_request_check, which also waits
    // until the server has handled the request, so disconnecting afterwards cannot lose it.
    auto cookie = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    xcb_disconnect(connection);
    if (error) {
        std::fprintf(stderr, "sending the close request failed (X error %d)\n", error->error_code);
        std::free(error);
        return 1;
    }
    // Success means that the server took the message; the program may still keep its window open.
    return 0;
}
