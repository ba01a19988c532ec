/*
 * Finds the window the user is working in, names the process behind it and brings a remembered
 * window back to the front. Both finding and activating first ask for the window manager's
 * active-window property, and its presence decides between the EWMH way and plain X focus calls.
 * Queries share one connection and wait for the server's reply; a missing connection or reply ends
 * in an empty, zero or false result.
 */
#include "x11_window_focus.hpp"

#include <unistd.h>
#include <xcb/res.h>

#include <array>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "framework/process_image.hpp"

namespace platform::linux_backend {
namespace {

// The longest that activate keeps its caller waiting for the window manager.
constexpr std::chrono::milliseconds activation_wait{1000};

}  // namespace

// A present value may still be XCB_NONE, when a window manager runs but no window is active. That
// differs from nullopt, which sends callers to the path without EWMH.
std::optional<xcb_window_t> X11WindowFocus::ewmh_active_window(xcb_connection_t* connection) {
    const xcb_atom_t active = x_.atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_NONE) return std::nullopt;
    auto reply = xcb_owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, x_.root(), active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The length is in bytes, so 4 is one 32-bit window id. An absent property comes back as a
    // reply with another type and no data, and must be caught before the value is read.
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    // The id is copied out here, because the reply that holds it is freed on return.
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// Answers 0 when neither source knows the process; executable_path turns that 0 into no path.
uint32_t X11WindowFocus::window_process_id(xcb_connection_t* connection, xcb_window_t window) {
    if (const xcb_atom_t wm_pid = x_.atom("_NET_WM_PID"); wm_pid != XCB_NONE) {
        auto reply = xcb_owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, wm_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (reply && reply->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(reply.get()) >= 4) {
            return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        }
    }
    // Windows without _NET_WM_PID: the server knows the process of the client that made them.
    xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto ids = xcb_owned(xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &wanted),
                                                        nullptr));
    if (!ids) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // The mask says which kind of id an entry holds, and the length shows that it holds a
        // value at all; both are tested before the first word is read as a process id.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            return *xcb_res_client_id_value_value(it.data);
        }
    }
    return 0;
}

std::optional<FocusedWindow> X11WindowFocus::foreground_window() {
    xcb_connection_t* connection = x_.get();
    if (!connection) return std::nullopt;
    xcb_window_t window = XCB_NONE;
    if (const auto active = ewmh_active_window(connection)) {
        window = *active;
    } else {
        // No EWMH window manager: the window that has the keyboard focus.
        auto focus = xcb_owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        if (focus) window = focus->focus;
    }
    // The focus can be a special value rather than a window: none, or "follow the pointer". The
    // root window is the desktop background and belongs to no application, so it is left out as
    // well.
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == x_.root()) return std::nullopt;
    return FocusedWindow{window, window_process_id(connection, window)};
}

std::optional<std::string> X11WindowFocus::executable_path(uint32_t process_id) {
    if (process_id == 0) return std::nullopt;  // no process, not this one
    return framework::process_executable(static_cast<pid_t>(process_id));
}

// True means the window was seen active, or without EWMH that the server accepted the focus
// change. On the EWMH path this blocks the calling thread while it polls.
bool X11WindowFocus::activate(WindowId id) {
    xcb_connection_t* connection = x_.get();
    if (!connection) return false;
    const auto window = static_cast<xcb_window_t>(id);
    // A window closed since it was remembered cannot come back.
    auto attributes = xcb_owned(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes) return false;

    // Tests whether the property exists, not its value: with a window manager running and no
    // window active, the request still goes through the window manager.
    if (ewmh_active_window(connection)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        // The data is laid out as 32-bit words, matching the data32 fields filled below.
        message.format = 32;
        message.window = window;
        message.type = x_.atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;  // the request comes from a pager-like tool: honoured without focus-stealing checks
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The message names the window but is sent to the root, with the event masks a window
        // manager listens on; sent to the window itself, it would not reach the window manager.
        xcb_void_cookie_t sent = xcb_send_event_checked(
            connection, 0, x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        // Passing this check means the server took the event, not that the window manager acted on
        // it, so the loop below still has to look.
        if (xcb_owned(xcb_request_check(connection, sent))) return false;
        // The window manager switches windows in its own time; answer once it has, as the
        // keys that follow must reach the window brought back.
        const auto deadline = std::chrono::steady_clock::now() + activation_wait;
        while (std::chrono::steady_clock::now() < deadline) {
            // An empty optional compares unequal to the window, so a failed read counts as "not
            // yet". With 10 ms pauses there are at most about 100 looks.
            if (ewmh_active_window(connection) == window) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Without a window manager, raising and focusing are separate requests. The raise is not
    // checked, so the result depends on the focus request alone.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The server refuses focus for a window that is not viewable, such as an unmapped one, and
    // that gives false. PARENT passes the focus to the parent if the window later disappears.
    auto error = xcb_owned(xcb_request_check(
        connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
    return !error;
}

uint32_t X11WindowFocus::current_process_id() { return static_cast<uint32_t>(getpid()); }

}  // namespace platform::linux_backend
