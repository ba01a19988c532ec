/*
 * Opens one X connection on first use, remembers the root window of the display's default screen
 * and caches atoms by name; one mutex guards this state.
 */
#include "xcb_connection.hpp"

namespace platform::linux_backend {

XcbConnection::~XcbConnection() {
    if (connection_) xcb_disconnect(connection_);
}

xcb_connection_t* XcbConnection::get() {
    std::lock_guard lock(mutex_);
    // The attempt is made once: after a failure, later calls return null without trying again.
    if (!tried_) {
        tried_ = true;
        int screen_number = 0;
        connection_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(connection_)) return nullptr;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Steps to the screen DISPLAY names: for ":0.1" the number is 1, so one screen is skipped.
        for (; screens.rem && screen_number > 0; --screen_number) xcb_screen_next(&screens);
        if (screens.rem) root_ = screens.data->root;
    }
    if (!connection_ || xcb_connection_has_error(connection_) || root_ == XCB_NONE) return nullptr;
    return connection_;
}

xcb_window_t XcbConnection::root() {
    return get() ? root_ : XCB_NONE;
}

xcb_atom_t XcbConnection::atom(const std::string& name) {
    xcb_connection_t* connection = get();
    if (!connection) return XCB_NONE;
    {
        // The lock is taken after get() has released it, since the mutex is not recursive, and is
        // dropped again before the round trip to the server.
        std::lock_guard lock(mutex_);
        if (const auto known = atoms_.find(name); known != atoms_.end()) return known->second;
    }
    xcb_atom_t interned = framework::x11::intern_atom(connection, name);
    // A failure is not cached, so the next call asks again.
    if (interned == XCB_ATOM_NONE) return XCB_NONE;
    std::lock_guard lock(mutex_);
    atoms_[name] = interned;
    return interned;
}

}  // namespace platform::linux_backend
