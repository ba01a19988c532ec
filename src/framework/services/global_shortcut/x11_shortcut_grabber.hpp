#pragma once
// Global shortcuts on X11: passive key grabs on the root window of a connection of its own,
// one per lock-modifier state (none, CapsLock, NumLock, both) so that the shortcut works
// whichever locks are on. Checked grabs tell at once when another program holds the
// combination. XKB detectable auto-repeat is on, so a held shortcut reports one press and,
// when let go, one release. Reports are made on the grabber's own thread.
#include <memory>

#include "shortcut_grabber.hpp"

namespace framework::global_shortcut {

std::shared_ptr<ShortcutGrabber> make_x11_shortcut_grabber();

}  // namespace framework::global_shortcut
