#pragma once
// The program's run() against the headless backend and the simulated platform, on a thread of
// its own, with the services' files in a folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/mod.hpp"
#include "framework/headless/headless_backend.hpp"
#include "lib.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "support/sim_platform.hpp"

namespace shell_test {

using namespace framework;
using namespace app_lib;
using framework::headless::HeadlessBackend;

// The services write their files under the XDG folders: keep them in a folder of the test's own.
class PrivateFolders : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("zarn-startup-test-" + std::to_string(getpid()));
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            auto folder = root_ / variable;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            setenv(variable, folder.c_str(), 1);
        }
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

private:
    std::filesystem::path root_;
};

// Once per test program, whichever of its files include this.
inline const auto* const kPrivateFolders = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

inline AppConfig test_context() {
    AppConfig config;
    config.product_name = "ZARN Voice";
    config.identifier = "com.zarn.voice.test";
    WindowConfig main;
    main.label = "main";
    main.title = "ZARN Voice";
    config.windows.push_back(main);
    return config;
}

// Runs the program's run() on a thread of its own, as main() would, against the headless backend.
struct RunningApp {
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    // Kept by the test too, to drive the simulated parts.
    Platform platform = test_support::sim_platform();
    std::ostringstream errors;
    std::promise<ApplicationHandle> ready;
    std::future<int> exit_code;

    void start(std::function<Result<void>(const ApplicationHandle&)> extra_setup = {},
               std::function<AppConfig()> context = test_context) {
        RunOptions options = program_options(backend, platform, std::move(context));
        options.errors = &errors;
        options.setup = [this, extra_setup](const ApplicationHandle& app) -> Result<void> {
            if (auto done = setup_app(app); !done) return done;
            if (extra_setup) {
                if (auto done = extra_setup(app); !done) return done;
            }
            ready.set_value(app);
            return {};
        };
        exit_code = std::async(std::launch::async, [this, options = std::move(options)]() mutable { return run(std::move(options)); });
    }
    // A failed check must not leave the application's loop running behind the test.
    ~RunningApp() {
        if (!exit_code.valid()) return;
        backend->exit_loop(0);
        exit_code.wait();
    }
    ApplicationHandle handle() { return ready.get_future().get(); }
    void drain() {
        std::promise<void> reached;
        if (backend->post([&reached] { reached.set_value(); })) reached.get_future().wait();
    }
};

// Starts a recording from a simulated microphone, as the page's start_recording does.
inline Result<audio::StartResult> start_sim_recording(RunningApp& app, const ApplicationHandle& handle) {
    auto host = std::static_pointer_cast<platform::sim::SimAudioHost>(app.platform.audio_host);
    platform::sim::SimDeviceSpec microphone;
    microphone.name = "Microphone";
    microphone.default_config = platform::StreamConfig{1, 16000, platform::SampleFormat::F32};
    microphone.ranges = std::vector<platform::SupportedInputRange>{};
    host->set_default(host->add_device(microphone));
    return audio::start_recording(handle, *handle.state<audio::AudioState>(), false, std::nullopt);
}

// The files in the recordings folder.
inline std::vector<std::string> recording_files(const ApplicationHandle& handle) {
    std::vector<std::string> names;
    auto data = handle.app_data_dir();
    if (!data || !std::filesystem::exists(*data / "recordings")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(*data / "recordings")) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace shell_test
