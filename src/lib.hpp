#pragma once
// Start-up, run and shutdown of the application: the builder with its managed states and
// services, the window-event listener, the setup step, and the helpers that bring the main
// window to the front and hide it.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "framework/app_config.hpp"
#include "framework/app_handle.hpp"
#include "framework/backend.hpp"
#include "framework/builder.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"
#include "framework/window_event.hpp"
#include "clipboard/desktop_access.hpp"
#include "escape_cancel.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"
#include "framework/services/global_shortcut/shortcut_grabber.hpp"
#include "framework/services/store/secret_keyring.hpp"
#include "platform/audio_host.hpp"
#include "platform/consent_store.hpp"
#include "platform/native_window.hpp"
#include "platform/process_launcher.hpp"

namespace app_lib {

// The exit code of every failed start-up.
inline constexpr int kStartupFailureExitCode = 101;

// The system facilities the application works through: the real ones in the program,
// simulated ones in tests.
struct Platform {
    std::shared_ptr<platform::ProcessLauncher> launcher;
    std::shared_ptr<framework::global_shortcut::ShortcutGrabber> shortcut_grabber;
    framework::ClipboardService::Factory clipboard;
    std::shared_ptr<clipboard::DesktopAccess> desktop;
    std::shared_ptr<platform::AudioHost> audio_host;
    std::shared_ptr<platform::ConsentStore> consent_store;
    std::shared_ptr<platform::NativeWindows> native_windows;
    // Keeps the key of the store files that hold the session; null where the desktop has none.
    std::shared_ptr<framework::services::SecretKeyring> secret_keyring;
};

struct RunOptions {
    std::shared_ptr<framework::Backend> backend;
    Platform platform;
    // Builds the application context from the embedded assets. Runs on the context thread;
    // throwing is how it fails.
    std::function<framework::AppConfig()> build_context;
    // The setup step the framework runs once the main window exists.
    framework::SetupStep setup;
    // Where the one-line start-up failure messages go.
    std::ostream* errors = nullptr;
};

// The program's options: the given backend, platform and context builder, `setup_app` and
// standard error.
RunOptions program_options(std::shared_ptr<framework::Backend> backend, Platform platform,
                           std::function<framework::AppConfig()> build_context);

// Registers the managed states the commands take: the recording and hotkey states and the
// platform's facilities.
void manage_states(framework::Builder& builder, const Platform& platform);

// How the Escape handler shows and hides its notification: queued on the event loop, never
// awaited (see lib.cpp); connected once at start-up.
escape_cancel::NotificationWindow escape_cancel_notification_window();

// Assembles, builds and runs the application on the calling thread. Answers the process's exit
// code: the loop's own, 0 when another instance took over, 101 when start-up failed (after one
// line on the error stream).
int run(RunOptions options);

// The setup step: runs `setup_steps()` in order and stops at the first failure, whose text it
// answers unchanged.
framework::Result<void> setup_app(const framework::ApplicationHandle& app);
using SetupStepList = std::vector<framework::SetupStep>;
SetupStepList setup_steps();
framework::Result<void> run_setup_steps(const framework::ApplicationHandle& app, const SetupStepList& steps);

// Closing the main window hides it; when the main page is replaced or gone the recording triggers
// it held off come back; a window whose page is gone gets it back (page_recovery); every other
// event keeps the framework's handling.
void handle_window_event(const framework::Window& window, framework::WindowEvent& event);

// Another launch handed over: bring the main window back.
void on_second_instance(const framework::ApplicationHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// Un-minimises, shows and focuses "main"; does nothing without it and reports nothing.
void show_main_window(const framework::ApplicationHandle& app);
// Hides "main"; succeeds when there is none.
framework::Result<void> hide_main_window(const framework::ApplicationHandle& app);

}  // namespace app_lib
