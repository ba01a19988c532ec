#pragma once
// Window-manager states that Qt has no flag for, set through EWMH on the window's X11 id.
#include <QWidget>

namespace framework::qt {

struct ExtraWindowStates {
    bool skip_taskbar = false;
    bool all_workspaces = false;
};

// Call before showing the window (the states go into its properties, which Qt keeps when it
// maps the window) and again after (a running window manager gets them as requests).
void apply_extra_window_states(QWidget* window, ExtraWindowStates states);

}  // namespace framework::qt
