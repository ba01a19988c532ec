#include "fuzz_app.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "commands.hpp"
#include "framework/builder.hpp"
#include "framework/services/autostart/autostart_service.hpp"
#include "platform/sim/sim_process_launcher.hpp"

namespace fuzz_support {

FuzzApp::FuzzApp() {
    auto home = std::filesystem::temp_directory_path() / ("zarn-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    framework::Builder builder(backend);
    builder.manage<platform::ProcessLauncher>(std::make_shared<platform::sim::SimProcessLauncher>());
    builder.plugin(std::make_unique<framework::AutostartService>("ZARN Voice", "com.zarn.voice"));
    builder.invoke_handler(app_lib::commands::dispatch_command);
    framework::AppConfig config;
    config.product_name = "ZARN Voice";
    config.identifier = "com.zarn.voice";
    config.windows.push_back(framework::WindowConfig{.label = "main"});
    auto built = builder.build(std::move(config));
    if (!built.ok() || !built->has_value()) std::abort();
    runner_ = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
}

}  // namespace fuzz_support
