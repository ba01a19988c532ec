#pragma once
// The tray icon "main": a two-item menu ("Open ZARN Voice", "Quit") and a picture and tooltip
// that show whether the application is idle, recording or transcribing. The web UI sends the
// status on each change of its dictation state; the tray shows the last one it was given.
#include <functional>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "shared_types.hpp"

namespace app_lib::tray {

inline constexpr const char* kTrayId = "main";

// "ZARN Voice is idle", "ZARN Voice is recording", "ZARN Voice is transcribing".
std::string tray_tooltip(TrayStatus status);

// What the tray's items do beyond the framework, wired by the program as managed state: the
// main window's show, and the cancel of a recording that is running when the user quits (so
// no half-written recording files stay behind). Either may be left empty.
struct TrayActions {
    std::function<void(const framework::ApplicationHandle&)> show_main_window;
    std::function<void(const framework::ApplicationHandle&)> cancel_active_recording;
};

// Makes sure the tray exists (built once, never rebuilt) and shows the idle status.
framework::Result<void> setup_tray(const framework::ApplicationHandle& app);
// Sets the tray's picture and tooltip; "Tray icon is not initialized" before setup_tray.
framework::Result<void> set_tray_status(const framework::ApplicationHandle& app, TrayStatus status);
// The menu handler: "open-window" shows the main window, "quit" ends the application with 0.
void handle_tray_menu_event(const framework::ApplicationHandle& app, const std::string& id);
// What "Quit" does, also when the session ends the program: a running recording is cancelled,
// then the application exits with 0.
void quit_application(const framework::ApplicationHandle& app);

}  // namespace app_lib::tray
