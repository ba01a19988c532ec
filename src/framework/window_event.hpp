#pragma once
#include <string>

namespace framework {

struct WindowEvent {
    enum class Kind {
        CloseRequested,
        Destroyed,
        Focused,
        Unfocused,
        Moved,
        Resized,
        // The document the window showed was replaced by another: a reload or a navigation began.
        // What that document set up on its own behalf ends with it.
        PageReplaced,
        // The window's page is gone: the process that rendered it ended (crashed, was killed,
        // ran out of memory). The window stays but shows nothing until its page is reloaded.
        PageGone,
    };
    Kind kind;
    // A close-request listener sets this to keep the window; the framework then does not close it.
    bool close_prevented = false;
    // PageGone: how the page's process ended, for the log ("crashed with exit code 11").
    std::string detail;

    void prevent_close() { close_prevented = true; }
};

}  // namespace framework
