#pragma once
// The system-wide keyboard hook on X11: XInput2 raw key events from the root window, read on
// the hook thread over a connection of its own. Only master devices are selected (each key
// would otherwise come twice). Keys sent through the XTEST device count as injected; the
// device is found by its "XTEST Device" property, never by a fixed id. Keys that may have to
// be kept from other programs are grabbed in synchronous mode on a second connection, only
// while they are wanted; each grabbed press is then swallowed or replayed to the focused
// program as the handlers answered for it, and the keyboard is let go at once.
#include <memory>

#include "platform/keyboard_hook_backend.hpp"

namespace platform::linux_backend {

struct XInputKeyboardHookOptions {
    // Tests only: Xvfb's own keyboard cannot be driven, so integration tests type through
    // XTEST and need those keys treated as typed by a person. The program sets it only from an
    // environment variable that end-to-end tests set.
    bool test_only_count_xtest_as_physical = false;
};

std::shared_ptr<KeyboardHookBackend> make_xinput_keyboard_hook(XInputKeyboardHookOptions options = {});

}  // namespace platform::linux_backend
