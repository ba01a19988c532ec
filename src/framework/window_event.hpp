#pragma once

namespace framework {

struct WindowEvent {
    enum class Kind {
        CloseRequested,
        Destroyed,
        Focused,
        Unfocused,
        Moved,
        Resized,
        // The document the window showed is gone: another replaces it (a reload or a navigation),
        // or the renderer that ran it ended. What that page set up on its own behalf ends with it.
        PageGone,
    };
    Kind kind;
    // A close-request listener sets this to keep the window; the framework then does not close it.
    bool close_prevented = false;

    void prevent_close() { close_prevented = true; }
};

}  // namespace framework
