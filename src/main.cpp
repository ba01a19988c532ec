// The process entry: wires the real backends and runs the application.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "context/application_context.hpp"
#include "framework/qt/qt_backend.hpp"
#include "framework/services/clipboard/x11_clipboard.hpp"
#include "framework/services/global_shortcut/x11_shortcut_grabber.hpp"
#include "keyboard_hook.hpp"
#include "lib.hpp"
#include "platform/linux/atspi_accessibility_reader.hpp"
#include "platform/linux/no_consent_store.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "platform/linux/xcb_native_window.hpp"
#include "platform/linux/spawn_process_launcher.hpp"
#include "platform/linux/x11_window_focus.hpp"
#include "platform/linux/xtest_key_injector.hpp"
#include "platform/linux/xinput_keyboard_hook.hpp"

namespace {

framework::AppConfig program_context() {
    framework::AppConfig config = app_lib::context::build_application_context(app_lib::context::embedded_web_assets());
    // Development: pages come from the web UI's dev server instead of the embedded assets.
    if (const char* dev_url = std::getenv("ZARN_DEV_URL"); dev_url && *dev_url) config.dev_url = dev_url;
    return config;
}

// End-to-end tests press keys through XTest; this switch, which only tests set, lets the
// keyboard hook count them as typed so that the double-Escape cancel can be driven.
platform::linux_backend::XInputKeyboardHookOptions keyboard_hook_options() {
    platform::linux_backend::XInputKeyboardHookOptions options;
    const char* physical = std::getenv("ZARN_TEST_XTEST_KEYS_ARE_PHYSICAL");
    options.test_only_count_xtest_as_physical = physical && std::string_view(physical) == "1";
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    auto backend = framework::qt::QtBackend::create(argc, argv);
    if (!backend) {
        std::cerr << "running the application failed: " << backend.error_text() << std::endl;
        return app_lib::kStartupFailureExitCode;
    }
    app_lib::keyboard_hook::install_process_keyboard_hook_backend(platform::linux_backend::make_xinput_keyboard_hook(keyboard_hook_options()));
    app_lib::Platform platform{
        std::make_shared<platform::linux_backend::SpawnProcessLauncher>(),
        framework::global_shortcut::make_x11_shortcut_grabber(),
        framework::x11_clipboard_factory(),
        std::make_shared<app_lib::clipboard::DesktopAccess>(app_lib::clipboard::DesktopAccess{
            std::make_shared<platform::linux_backend::X11WindowFocus>(),
            std::make_shared<platform::linux_backend::XTestKeyInjector>(),
            std::make_shared<platform::linux_backend::AtspiAccessibilityReader>(),
            std::make_shared<platform::SystemSleeper>(),
        }),
        std::make_shared<platform::linux_backend::PulseAudioHost>(),
        std::make_shared<platform::linux_backend::NoConsentStore>(),
        std::make_shared<platform::linux_backend::XcbNativeWindows>(),
    };
    return app_lib::run(app_lib::program_options(*backend, std::move(platform), program_context));
}
