#include "x11_compositing.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

#include "framework/x11/xcb_support.hpp"

namespace framework::qt {

namespace {

// The screen the application's connection opened by default, as the display name says.
int default_screen_number() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) return 0;
    std::free(host);
    return screen;
}

xcb_window_t root_of_screen(xcb_connection_t* connection, int number) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screens.rem; --number, xcb_screen_next(&screens)) {
        if (number == 0) return screens.data->root;
    }
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

}  // namespace

CompositingWatch* CompositingWatch::instance() {
    static QPointer<CompositingWatch> watch;
    // Off X11 there is nothing to watch, and asking again would not change that.
    static bool made = false;
    if (made) return watch.data();
    made = true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* connection = x11->connection();
    const int screen = default_screen_number();
    // A compositing manager owns this selection while it runs (EWMH).
    const xcb_atom_t selection = x11::intern_atom(connection, "_NET_WM_CM_S" + std::to_string(screen));
    watch = new CompositingWatch(connection, root_of_screen(connection, screen), selection);
    return watch.data();
}

CompositingWatch::CompositingWatch(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection)
    : QObject(qGuiApp), connection_(connection), selection_(selection) {
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // The server answers XFixes requests only from clients that told it their version.
        x11::xcb_owned(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        selection_notify_ = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(connection, root, selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        qGuiApp->installNativeEventFilter(this);
    }
    // Asked after the selection is watched, so no change falls between the two.
    auto owner = x11::xcb_owned(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    running_ = owner && owner->owner != XCB_NONE;
}

bool CompositingWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || selection_notify_ == 0) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != selection_notify_) return false;
    auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;
    const bool running = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
    if (running != running_) {
        running_ = running;
        Q_EMIT changed(running);
    }
    // Qt follows the compositor too: the event is not ours alone.
    return false;
}

}  // namespace framework::qt
