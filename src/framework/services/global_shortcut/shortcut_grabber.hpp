#pragma once
// What the global-shortcut service needs from the windowing system: system-wide grabs of key
// combinations and a report of each press and release of a grabbed one. Grab and ungrab are
// called with the caller's locks held, so they must never wait for a report to be handled.
#include <cstdint>
#include <functional>

#include "framework/result.hpp"
#include "shortcut.hpp"

namespace framework::global_shortcut {

enum class ShortcutState { Pressed, Released };

// When the key went down or came up, in milliseconds on the windowing system's own clock (an X
// server's time: counted from the server's start, wrapping at 2^32). Only the span between two
// times of one keyboard means anything; it does not depend on how late the report is handled.
using KeyTime = uint32_t;

class ShortcutGrabber {
public:
    using Sink = std::function<void(const Shortcut&, ShortcutState, KeyTime)>;
    virtual ~ShortcutGrabber() = default;
    // Begins watching; reports arrive on a thread of the grabber's own, one at a time.
    virtual Result<void> start(Sink sink) = 0;
    // An error's text is shown to the user as it stands ("another program holds it", ...).
    virtual Result<void> grab(const Shortcut& shortcut) = 0;
    virtual Result<void> ungrab(const Shortcut& shortcut) = 0;
};

}  // namespace framework::global_shortcut
