/*
 * Builds a complete platform value from simulated parts, with new objects on each call, so two
 * platforms made here share no part. The parts are given by position, so their order must follow
 * the members of the platform type.
 */
#pragma once
// The application's platform made of simulated parts, for tests that run the real start-up or
// the real command table without touching the machine.
#include <memory>

#include "framework/services/global_shortcut/sim_shortcut_grabber.hpp"
#include "framework/services/store/sim_secret_keyring.hpp"
#include "lib.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_clipboard.hpp"
#include "platform/sim/sim_consent_store.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_native_window.hpp"
#include "platform/sim/sim_process_launcher.hpp"

namespace test_support {

inline app_lib::Platform sim_platform() {
    // Made outside the lambda and captured by it, so each call of the factory hands back this same
    // clipboard, whatever application handle it gets. Creating it inside would give each caller
    // its own clipboard, and text put in one would not show in another.
    auto clipboard = std::make_shared<platform::sim::SimClipboard>();
    return app_lib::Platform{
        std::make_shared<platform::sim::SimProcessLauncher>(),
        std::make_shared<framework::global_shortcut::SimShortcutGrabber>(),
        [clipboard](const framework::ApplicationHandle&) { return clipboard; },
        std::make_shared<app_lib::clipboard::DesktopAccess>(app_lib::clipboard::DesktopAccess{
            std::make_shared<platform::sim::SimWindowFocus>(),
            std::make_shared<platform::sim::SimKeyInjector>(),
            std::make_shared<platform::sim::SimAccessibilityReader>(),
            std::make_shared<platform::sim::SimSleeper>(),
        }),
        std::make_shared<platform::sim::SimAudioHost>(),
        std::make_shared<platform::sim::SimConsentStore>(),
        std::make_shared<platform::sim::SimNativeWindows>(),
        std::make_shared<framework::services::SimSecretKeyring>(),
    };
}

}  // namespace test_support
