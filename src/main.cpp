// The process entry: wires the real backends and runs the application.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "context/application_context.hpp"
#include "framework/log.hpp"
#include "framework/qt/qt_backend.hpp"
#include "framework/services/clipboard/x11_clipboard.hpp"
#include "framework/services/global_shortcut/x11_shortcut_grabber.hpp"
#include "framework/services/store/libsecret_keyring.hpp"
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

// Pages from the web UI's development server instead of the embedded ones. Whatever is served
// at that address gets the main window's commands and the stored session, so only a build
// configured for development (ZARN_DEV_SERVER) takes the address from the environment.
std::optional<std::string> development_server_url() {
    const char* dev_url = std::getenv("ZARN_DEV_URL");
    if (!dev_url || !*dev_url) return std::nullopt;
    if constexpr (ZARN_DEV_SERVER) return std::string(dev_url);
    framework::log::warn("app_lib::context",
                         "ZARN_DEV_URL is ignored: this build serves only its own pages (a development build, "
                         "configured with -DZARN_DEV_SERVER=ON, loads them from there)");
    return std::nullopt;
}

framework::AppConfig program_context() {
    framework::AppConfig config = app_lib::context::build_application_context(app_lib::context::embedded_web_assets());
    config.dev_url = development_server_url();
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
        framework::services::make_libsecret_keyring(app_lib::context::kIdentifier),
    };
    return app_lib::run(app_lib::program_options(*backend, std::move(platform), program_context));
}
