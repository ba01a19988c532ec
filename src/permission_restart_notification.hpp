#pragma once
// The permission-restart notification: a clickable window at the bottom of the screen that
// asks the user to restart the application after a permission change. The page draws it and
// offers the restart; the native side places it, tells the page which permission it is about,
// shows and hides it, never giving it the focus.
#include <string>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"

namespace app_lib::permission_restart_notification {

// The scripts that set window.__ZARN_PERMISSION_RESTART_PERMISSION and dispatch the page's
// show or hide event. `permission` is the kind's wire name ("microphone", "accessibility").
std::string show_script(const std::string& permission);
std::string hide_script();

framework::Result<void> show_permission_restart_notification(const framework::ApplicationHandle& app,
                                                             const std::string& permission);
framework::Result<void> hide_permission_restart_notification(const framework::ApplicationHandle& app);

}  // namespace app_lib::permission_restart_notification
