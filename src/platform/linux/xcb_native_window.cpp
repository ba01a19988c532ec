/*
 * Sets window-manager hints, stacking and size of X11 windows given by id, over an xcb connection
 * opened on first use. The three public methods validate the id, then fetch the connection, then
 * send requests; connection() also fills atoms_, so it has to succeed before add_states runs or
 * any atom is read. Requests that change something go out checked and each one is waited for, so a
 * refusal by the server comes back as the Result's error text. The first failing step ends a
 * method, and steps already done stay in effect.
 */
#include "xcb_native_window.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "framework/x11/xcb_support.hpp"

namespace platform::linux_backend {

namespace {

using framework::make_error;
using framework::Result;

// The core protocol's error codes with the descriptions X servers and libraries use for them.
std::string x_error_text(uint8_t code) {
    // Indexed by error code. Codes start at 1, so slot 0 is null and takes the fallback below.
    static constexpr std::array<const char*, 18> kDescriptions = {
        nullptr,
        "BadRequest (invalid request code or no such operation)",
        "BadValue (integer parameter out of range for operation)",
        "BadWindow (invalid Window parameter)",
        "BadPixmap (invalid Pixmap parameter)",
        "BadAtom (invalid Atom parameter)",
        "BadCursor (invalid Cursor parameter)",
        "BadFont (invalid Font parameter)",
        "BadMatch (invalid parameter attributes)",
        "BadDrawable (invalid Pixmap or Window parameter)",
        "BadAccess (attempt to access private resource denied)",
        "BadAlloc (insufficient resources for operation)",
        "BadColor (invalid Colormap parameter)",
        "BadGC (invalid GC parameter)",
        "BadIDChoice (invalid resource ID chosen for this connection)",
        "BadName (named color or font does not exist)",
        "BadLength (poly request too large or internal Xlib length error)",
        "BadImplementation (server does not implement operation)",
    };
    // Code 8 gives "BadMatch (invalid parameter attributes) (8)". Codes past the table, such as
    // the ones extensions define from 128 up, become "X error 130" and the like.
    if (code < kDescriptions.size() && kDescriptions[code] != nullptr) {
        return std::string(kDescriptions[code]) + " (" + std::to_string(code) + ")";
    }
    return "X error " + std::to_string(code);
}

// xcb hands over replies and errors as heap blocks that the caller must free, so each goes into
// this owner as soon as it arrives.
template <class T>
using Reply = framework::x11::XcbReply<T>;

// Waits until the server has dealt with a checked request. xcb_request_check gives null both for
// success and for a broken connection, so the connection is tested too before success is reported.
Result<void> check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    if (error) return make_error(x_error_text(error->error_code));
    if (xcb_connection_has_error(c)) return make_error("the connection to the X server was lost");
    return {};
}

// Waits for a request's reply: the reply, or the error the server sent instead.
template <class T, class Cookie>
Result<Reply<T>> reply_of(T* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c, Cookie cookie) {
    xcb_generic_error_t* raw_error = nullptr;
    Reply<T> reply(get(c, cookie, &raw_error));
    Reply<xcb_generic_error_t> error(raw_error);
    if (error) return make_error(x_error_text(error->error_code));
    // Neither a reply nor an error means that the connection broke while waiting.
    if (!reply) return make_error("the connection to the X server was lost");
    return reply;
}

// Narrows the 64-bit id to the protocol's 32 bits. Zero and oversized ids get the server's own
// BadWindow text without a request being sent.
Result<uint32_t> x_window(uint64_t window) {
    // X resource ids are 29 bits wide; anything larger cannot name a window.
    if (window == 0 || window > 0x1fffffffu) return make_error(x_error_text(XCB_WINDOW));
    return static_cast<uint32_t>(window);
}

}  // namespace

XcbNativeWindows::XcbNativeWindows() = default;

XcbNativeWindows::~XcbNativeWindows() {
    if (connection_) xcb_disconnect(connection_);
}

// Returns the open connection, or makes one under the mutex. A connection that has broken is
// dropped first, so the call after a lost server tries afresh instead of failing forever.
Result<xcb_connection_t*> XcbNativeWindows::connection() {
    std::lock_guard lock(mutex_);
    if (connection_ && xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (!connection_) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails; the error shows only here, and the
        // object still has to be disconnected.
        if (int failure = xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return make_error("cannot connect to the X display (" + std::to_string(failure) + ")");
        }
        // Atom numbers belong to one server run, so they are looked up again for each new
        // connection.
        atoms_.net_wm_state = framework::x11::intern_atom(c, "_NET_WM_STATE");
        atoms_.above = framework::x11::intern_atom(c, "_NET_WM_STATE_ABOVE");
        atoms_.skip_taskbar = framework::x11::intern_atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
        atoms_.skip_pager = framework::x11::intern_atom(c, "_NET_WM_STATE_SKIP_PAGER");
        if (!atoms_.net_wm_state || !atoms_.above || !atoms_.skip_taskbar || !atoms_.skip_pager) {
            xcb_disconnect(c);
            return make_error("cannot intern the window-manager state atoms");
        }
        // Stored only once all four atoms are known; after a failure above, connection_ stays null
        // and the next call starts over.
        connection_ = c;
    }
    return connection_;
}

// Adds one or two state atoms to a window; second is XCB_ATOM_NONE when there is only one. An
// unmapped window gets both the property write and the client message, a mapped one just the
// message.
Result<void> XcbNativeWindows::add_states(xcb_connection_t* c, uint32_t window, uint32_t first, uint32_t second) {
    auto attributes = reply_of(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    if (!attributes) return attributes.error();
    // Asked for its root field: the message below must go to the root of the window's own screen.
    auto geometry = reply_of(xcb_get_geometry_reply, c, xcb_get_geometry(c, window));
    if (!geometry) return geometry.error();

    // A window the window manager does not manage yet reads its states from the property when
    // it is mapped; merge ours into whatever the toolkit has put there.
    if ((*attributes)->map_state == XCB_MAP_STATE_UNMAPPED) {
        auto current = reply_of(xcb_get_property_reply, c,
                                xcb_get_property(c, 0, window, atoms_.net_wm_state, XCB_ATOM_ATOM, 0, 1024));
        if (!current) return current.error();
        std::vector<uint32_t> states;
        // A window without the property answers with format 0, which leaves the list empty. The
        // length is in bytes, so 12 bytes are 3 atoms.
        if ((*current)->format == 32 && (*current)->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(current->get()));
            states.assign(values, values + xcb_get_property_value_length(current->get()) / 4);
        }
        // Atoms already present are not added twice: a list holding only the above state stays one
        // entry long when that state is asked for again.
        for (uint32_t state : {first, second}) {
            if (state != XCB_ATOM_NONE && std::find(states.begin(), states.end(), state) == states.end()) {
                states.push_back(state);
            }
        }
        auto written = check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, atoms_.net_wm_state,
                                                            XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()),
                                                            states.data()));
        if (!written) return written;
    }

    // A managed window changes state only through the window manager.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms_.net_wm_state;
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = 1;  // from an application
    // The window manager selects these two event masks on the root window, so they are what
    // delivers the message to it.
    return check(c, xcb_send_event_checked(c, 0, (*geometry)->root,
                                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                           reinterpret_cast<const char*>(&message)));
}

Result<void> XcbNativeWindows::clear_input_hint(xcb_connection_t* c, uint32_t window) {
    // WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x, icon y, icon mask,
    // window group. Keep the other hints the toolkit set.
    constexpr uint32_t kInputHint = 1;
    // Starts at zero, so a missing or shorter property leaves the remaining fields zero with their
    // flag bits unset.
    std::array<uint32_t, 9> hints{};
    auto current =
        reply_of(xcb_get_property_reply, c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9));
    if (!current) return current.error();
    if ((*current)->format == 32 && (*current)->type == XCB_ATOM_WM_HINTS) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(current->get()));
        // Capped at nine so that the copy cannot run past the array.
        std::size_t count = std::min<std::size_t>(hints.size(), xcb_get_property_value_length(current->get()) / 4);
        std::copy(values, values + count, hints.begin());
    }
    // The flag says that the input field is meaningful, and the zero after it says no focus. Flags
    // of 2 become 3, so the other hints stay valid.
    hints[0] |= kInputHint;
    hints[1] = 0;
    return check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                                                static_cast<uint32_t>(hints.size()), hints.data()));
}

// Sets the lasting state first, then raises the window at once. With no sibling named, the stack
// mode puts it above all its siblings.
Result<void> XcbNativeWindows::set_topmost(uint64_t window) {
    auto id = x_window(window);
    if (!id) return id.error();
    auto c = connection();
    if (!c) return c.error();
    auto stated = add_states(*c, *id, atoms_.above, XCB_ATOM_NONE);
    if (!stated) return stated;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    return check(*c, xcb_configure_window_checked(*c, *id, XCB_CONFIG_WINDOW_STACK_MODE, &above));
}

// Adds both skip states in one message, then clears the input hint. If the second step fails, the
// states remain set.
Result<void> XcbNativeWindows::set_tool_window_style(uint64_t window) {
    auto id = x_window(window);
    if (!id) return id.error();
    auto c = connection();
    if (!c) return c.error();
    auto stated = add_states(*c, *id, atoms_.skip_taskbar, atoms_.skip_pager);
    if (!stated) return stated;
    return clear_input_hint(*c, *id);
}

// Sizes are checked before connecting. A width of 65536 would otherwise be cut to 0 in the 16-bit
// field.
Result<void> XcbNativeWindows::resize(uint64_t window, int32_t width, int32_t height) {
    auto id = x_window(window);
    if (!id) return id.error();
    // The protocol carries window sizes as 16-bit counts of at least one pixel.
    if (width < 1 || height < 1 || width > 0xffff || height > 0xffff) return make_error(x_error_text(XCB_VALUE));
    auto c = connection();
    if (!c) return c.error();
    // Values must follow the order of the mask bits, width before height.
    const std::array<uint32_t, 2> size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    return check(*c, xcb_configure_window_checked(*c, *id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size.data()));
}

}  // namespace platform::linux_backend
