/*
 * Opens its own connection to the X server, asks the CLIPBOARD owner for its TARGETS through a
 * throwaway window, and turns the returned atoms into names. The owner must be free to answer
 * meanwhile: called on the thread that serves the clipboard, this would wait out the timeout. The
 * deadline bounds only the wait for the owner's notify event; the other replies come from the
 * server and are waited for without a limit.
 */
#include "x11_clipboard_targets.hpp"

#include <poll.h>
#include <xcb/xcb.h>

#include <memory>

#include "framework/x11/xcb_support.hpp"

namespace framework {
namespace {

using x11::intern_atom;
using x11::xcb_owned;

struct Connection {
    xcb_connection_t* handle = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a non-null handle even on failure, and that too must be disconnected.
    // Closing the connection also destroys the window made on it.
    ~Connection() { xcb_disconnect(handle); }
};

// Waits for the answer to our conversion, polling the connection until the deadline.
bool wait_for_notify(xcb_connection_t* connection, std::chrono::steady_clock::time_point deadline,
                     xcb_selection_notify_event_t& answer) {
    while (true) {
        // Empty the queue before polling: an event xcb has already read no longer makes the socket
        // readable, so poll could sleep with the answer in hand.
        while (auto event = xcb_owned(xcb_poll_for_event(connection))) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                answer = *reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
                return true;
            }
        }
        if (xcb_connection_has_error(connection)) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Milliseconds are cut down, so 0.6 ms left counts as 0 and ends the wait. A negative
        // value must not reach poll, which would then wait forever.
        if (left.count() <= 0) return false;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

std::optional<std::vector<std::string>> clipboard_targets_on_x11(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Connection x;
    xcb_connection_t* connection = x.handle;
    if (xcb_connection_has_error(connection)) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::nullopt;
    const xcb_atom_t clipboard = intern_atom(connection, "CLIPBOARD");
    const xcb_atom_t targets = intern_atom(connection, "TARGETS");
    const xcb_atom_t property = intern_atom(connection, "ZARN_CLIPBOARD_TARGETS");
    if (clipboard == XCB_ATOM_NONE || targets == XCB_ATOM_NONE || property == XCB_ATOM_NONE) return std::nullopt;

    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(connection, window, clipboard, targets, property, XCB_CURRENT_TIME);
    // The wait only reads, so the buffered requests must be sent first.
    xcb_flush(connection);

    xcb_selection_notify_event_t answer{};
    if (!wait_for_notify(connection, deadline, answer)) return std::nullopt;
    std::vector<std::string> names;
    if (answer.property == XCB_NONE) return names;  // no owner, or it offers nothing
    auto value = xcb_owned(
        xcb_get_property_reply(connection, xcb_get_property(connection, 1, window, property, XCB_ATOM_ATOM, 0, 4096),
                               nullptr));
    if (!value || value->format != 32) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(value.get()));
    // The length is in bytes: 12 bytes hold 3 atoms.
    const int count = xcb_get_property_value_length(value.get()) / 4;
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    // Send every request before reading a reply, so the names do not cost a round trip each.
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_atom_name(connection, atoms[i]));
    for (const auto& cookie : cookies) {
        auto name = xcb_owned(xcb_get_atom_name_reply(connection, cookie, nullptr));
        if (name) names.emplace_back(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    return names;
}

}  // namespace framework
