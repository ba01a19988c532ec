#pragma once
// The escape-cancel notification: a click-through window shown between a first and a
// second press of Escape, telling the user that a second press cancels the recording. The
// Escape handling shows it with the press's token and hides it again; the web UI can hide it
// too. Both may run on any thread (the keyboard-hook thread, a timer thread, a command).
#include <cstdint>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"

namespace app_lib::escape_cancel_notification {

inline constexpr const char* kLogTarget = "app_lib::escape_cancel_notification";

// The scripts that set window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN and dispatch the
// page's show or hide event.
std::string show_script(uint64_t token);
std::string hide_script();

// Places the window at the bottom centre of the monitor under the cursor, hands the token to
// the page and shows the window without giving it the focus.
framework::Result<void> show_escape_cancel_notification(const framework::ApplicationHandle& app, uint64_t token);

// Tells the page to clear the notification and hides the window. Without the window there is
// nothing to do; the window is not created here.
framework::Result<void> hide_escape_cancel_notification(const framework::ApplicationHandle& app);

}  // namespace app_lib::escape_cancel_notification
