#pragma once

namespace framework {

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };
    Kind kind;
    // A close-request listener sets this to keep the window; the framework then does not close it.
    bool close_prevented = false;

    void prevent_close() { close_prevented = true; }
};

}  // namespace framework
