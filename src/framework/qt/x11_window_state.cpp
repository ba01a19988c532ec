/*
 * Adds taskbar, pager and workspace states to a window by one of two routes, chosen by its
 * visibility. A hidden window gets them written into its own properties, where a window manager
 * reads them on mapping. A visible one has its state managed by the window manager, so the changes
 * are sent as client messages to the root window. States are only added here, never removed.
 */
#include "x11_window_state.hpp"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <array>
#include <vector>

#include "framework/x11/xcb_support.hpp"

namespace framework::qt {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kNetWmStateAdd = 1;

xcb_window_t root_of(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The event goes to the root but names the client in its window field, and the substructure masks
// are what route it to the window manager. Format 32 makes the payload five 32-bit values,
// matching the array that is copied in.
void send_to_root(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data.data(), sizeof(event.data.data32));
    xcb_send_event(connection, 0, root_of(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

void apply_extra_window_states(QWidget* window, ExtraWindowStates states) {
    if (!states.skip_taskbar && !states.all_workspaces) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet, so this also works before the first
    // show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t net_wm_state = x11::intern_atom(connection, "_NET_WM_STATE");

    std::vector<xcb_atom_t> wanted;
    if (states.skip_taskbar) {
        wanted.push_back(x11::intern_atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"));
        wanted.push_back(x11::intern_atom(connection, "_NET_WM_STATE_SKIP_PAGER"));
    }
    if (states.all_workspaces) wanted.push_back(x11::intern_atom(connection, "_NET_WM_STATE_STICKY"));

    if (!window->isVisible()) {
        // Appending keeps the states already in the list, whereas the desktop below is a single
        // value and is replaced.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, net_wm_state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(wanted.size()), wanted.data());
        if (states.all_workspaces) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, x11::intern_atom(connection, "_NET_WM_DESKTOP"),
                                XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
        }
    } else {
        // The payload is the action, the state, no second state, and source 1, meaning a normal
        // application.
        for (xcb_atom_t state : wanted) send_to_root(connection, id, net_wm_state, {kNetWmStateAdd, state, 0, 1, 0});
        if (states.all_workspaces) {
            send_to_root(connection, id, x11::intern_atom(connection, "_NET_WM_DESKTOP"), {kAllDesktops, 1, 0, 0, 0});
        }
    }
    // xcb buffers requests, so without the flush they could sit unsent.
    xcb_flush(connection);
}

}  // namespace framework::qt
