/*
 * Builds the application the fuzzers drive, with a headless backend and simulated platform parts,
 * inside a throwaway home folder. The constructor first points the environment at that folder,
 * then installs the keyboard hook, registers states, plugins and the command handler, and finally
 * wraps the built application in a runner. Any failed set-up step it checks aborts the process.
 */
#include "fuzz_app.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.hpp"
#include "framework/builder.hpp"
#include "framework/services/autostart/autostart_service.hpp"
#include "hotkey/shortcut_handler.hpp"
#include "keyboard_hook.hpp"
#include "platform/sim/sim_keyboard_hook.hpp"
#include "support/sim_platform.hpp"

namespace fuzz_support {

TemporaryHome::TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the pattern must be a
    // writable string and is read only after the call.
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

TemporaryHome::~TemporaryHome() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

FuzzApp::FuzzApp() {
    const std::filesystem::path& home = home_.path();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    app_lib::keyboard_hook::install_process_keyboard_hook_backend(std::make_shared<platform::sim::SimKeyboardHook>());
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    framework::Builder builder(backend);
    auto platform = test_support::sim_platform();
    app_lib::manage_states(builder, platform);
    builder.plugin(app_lib::hotkey::build_global_shortcut_plugin(platform.shortcut_grabber));
    builder.plugin(std::make_unique<framework::ClipboardService>(platform.clipboard));
    builder.plugin(std::make_unique<framework::AutostartService>("ZARN Voice", "com.zarn.voice"));
    builder.invoke_handler(app_lib::commands::dispatch_command);
    framework::AppConfig config;
    config.product_name = "ZARN Voice";
    config.identifier = "com.zarn.voice";
    config.windows.push_back(framework::WindowConfig{.label = "main"});
    auto built = builder.build(std::move(config));
    // The result can hold an error or an empty optional; both are ruled out before the double
    // dereference below.
    if (!built.ok() || !built->has_value()) std::abort();
    runner_ = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
}

}  // namespace fuzz_support
