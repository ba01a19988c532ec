#pragma once
// The window that has the user's focus, the process behind it, and bringing a window back.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using WindowId = uint64_t;

struct FocusedWindow {
    WindowId window = 0;
    uint32_t process_id = 0;  // 0 when the owning process cannot be determined
};

class WindowFocus {
public:
    virtual ~WindowFocus() = default;
    // The foreground window; nothing when no window has the focus.
    virtual std::optional<FocusedWindow> foreground_window() = 0;
    // The full path of the process's executable; nothing when it cannot be read.
    virtual std::optional<std::string> executable_path(uint32_t process_id) = 0;
    // Asks for the window to come to the front with the focus; false when the request failed.
    virtual bool activate(WindowId window) = 0;
    virtual uint32_t current_process_id() = 0;
};

}  // namespace platform
