// The X11 native layer against an X server of its own (scripts/x-session): hints on a window the
// window manager does not manage yet, and the same through openbox once it is mapped.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/xcb_native_window.hpp"

// Checks the X11 native layer by setting hints and sizes through it and reading them back over a
// separate client connection. The helper X makes the test windows and reads their properties; the
// native layer is handed only window ids. Requests must therefore be flushed before the native
// layer uses their result. Without a window manager the results are read at once, while the
// openbox test polls, since another process does the work there.
extern char** environ;

namespace {

// The screen pointer refers to setup data owned by the connection, so c is declared first and
// screen is valid only until the disconnect.
struct X {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ~X() { xcb_disconnect(c); }

    // The 0 asks the server to create the atom if the name is new. A failed request gives 0.
    uint32_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
    // Gives an empty list when the property is missing, has another type or does not hold 32-bit
    // items. At most 64 items are read.
    std::vector<uint32_t> property(uint32_t window, uint32_t name, uint32_t type) {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: four atoms take 16 bytes, and 16 / 4 gives 4 values.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    bool has_state(uint32_t window, const char* state) {
        auto states = property(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), atom(state)) != states.end();
    }
    uint32_t create_window() {
        uint32_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // Another connection cannot use the window while the request still sits in this client's
        // buffer. The window is left unmapped.
        xcb_flush(c);
        return window;
    }
    xcb_get_geometry_reply_t geometry(uint32_t window) {
        auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_get_geometry_reply_t copy = *reply;
        std::free(reply);
        return copy;
    }
};

// Tries up to 200 times with 20 ms pauses, so it gives up after about 4 seconds plus the time the
// condition takes.
template <class F>
bool eventually(F&& condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(XcbNativeWindows, HintsOnAnUnmanagedWindow) {
    X x;
    ASSERT_FALSE(xcb_connection_has_error(x.c)) << "needs an X display";
    uint32_t window = x.create_window();
    // Hints the toolkit set before stay.
    uint32_t modal = x.atom("_NET_WM_STATE_MODAL");
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &modal);
    // The first word holds the flags. The input word is 1 but its flag is not set, so the native
    // layer must both add the flag and clear the word, leaving pixmap 77 alone.
    const uint32_t toolkit_hints[9] = {4 /* icon pixmap */, 1, 0, 77, 0, 0, 0, 0, 0};
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, toolkit_hints);
    xcb_flush(x.c);

    platform::linux_backend::XcbNativeWindows native;
    ASSERT_TRUE(native.set_topmost(window).ok());
    ASSERT_TRUE(native.set_tool_window_style(window).ok());
    ASSERT_TRUE(native.set_tool_window_style(window).ok());  // twice: no duplicates
    for (const char* state : {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_TRUE(x.has_state(window, state)) << state;
    }
    // The modal state plus the three added ones; a repeated entry from the second call would raise
    // the count.
    EXPECT_EQ(x.property(window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM).size(), 4u);
    auto hints = x.property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    ASSERT_EQ(hints.size(), 9u);
    EXPECT_EQ(hints[0], 4u | 1u);  // input hint added, icon pixmap hint kept
    EXPECT_EQ(hints[1], 0u);       // never give it the focus
    EXPECT_EQ(hints[3], 77u);

    // The window starts 80 high, so going to 81 and back makes both calls change something. The
    // size is read without polling, so the resize must have taken effect by the time the call
    // returns.
    ASSERT_TRUE(native.resize(window, 200, 81).ok());
    EXPECT_EQ(x.geometry(window).height, 81);
    ASSERT_TRUE(native.resize(window, 200, 80).ok());
    EXPECT_EQ(x.geometry(window).height, 80);
}

TEST(XcbNativeWindows, ErrorsNameTheXError) {
    X x;
    ASSERT_FALSE(xcb_connection_has_error(x.c)) << "needs an X display";
    platform::linux_backend::XcbNativeWindows native;
    // An id in this client's own range that names no window.
    const uint32_t gone = xcb_generate_id(x.c);
    for (auto result : {native.set_topmost(gone), native.set_tool_window_style(gone), native.resize(gone, 10, 10)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error_text(), "BadWindow (invalid Window parameter) (3)");
    }
    // This window exists, so the error can only come from the zero width.
    uint32_t window = x.create_window();
    auto zero = native.resize(window, 0, 10);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error_text(), "BadValue (integer parameter out of range for operation) (2)");
}

TEST(XcbNativeWindows, AManagedWindowGetsItsStatesThroughTheWindowManager) {
    X x;
    ASSERT_FALSE(xcb_connection_has_error(x.c)) << "needs an X display";
    pid_t openbox = 0;
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    // Passing environ lets openbox find the same display as the test.
    ASSERT_EQ(posix_spawnp(&openbox, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Stops and reaps openbox on every return, including the early one of a failed ASSERT.
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stop{openbox};
    // A window manager sets this property on the root window once it runs, so its presence marks
    // openbox as started.
    ASSERT_TRUE(eventually([&] { return !x.property(x.screen->root, x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty(); }));

    // Openbox drops map requests that come while it is still starting, so map until managed.
    uint32_t window = x.create_window();
    int attempts = 0;
    // WM_STATE appears when the window manager takes the window over. A map request goes out on
    // polls 0, 25, 50 and so on, about every half second.
    ASSERT_TRUE(eventually([&] {
        if (!x.property(window, x.atom("WM_STATE"), x.atom("WM_STATE")).empty()) return true;
        if (attempts++ % 25 == 0) {
            // Mapping a window that is already mapped does nothing, so it is unmapped first to
            // make the next request count.
            xcb_unmap_window(x.c, window);
            xcb_map_window(x.c, window);
            xcb_flush(x.c);
        }
        return false;
    }));

    platform::linux_backend::XcbNativeWindows native;
    ASSERT_TRUE(native.set_tool_window_style(window).ok());
    ASSERT_TRUE(native.set_topmost(window).ok());
    // For a managed window the window manager updates the states in its own time, so all three are
    // polled for together.
    EXPECT_TRUE(eventually([&] {
        return x.has_state(window, "_NET_WM_STATE_ABOVE") && x.has_state(window, "_NET_WM_STATE_SKIP_TASKBAR") &&
               x.has_state(window, "_NET_WM_STATE_SKIP_PAGER");
    }));
}

}  // namespace
