#pragma once
// A headless application with the simulated native layer, whose calls land in the headless
// backend's record of operations (as "native_<operation>" on the window's label), so one list
// shows the order of framework and native steps. Log records are captured too.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/log.hpp"
#include "platform/sim/sim_native_window.hpp"

namespace windows_test {

struct LogRecord {
    framework::log::Level level;
    std::string target;
    std::string message;
};

class CapturingSink : public framework::log::Sink {
public:
    void write(framework::log::Level level, std::string_view target, std::string_view message) override {
        std::lock_guard lock(mutex_);
        records_.push_back({level, std::string(target), std::string(message)});
    }
    std::vector<LogRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> list;
        for (const auto& r : records()) list.push_back(r.message);
        return list;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// The native id the headless backend gives the window with that label.
inline uint64_t headless_handle(const std::string& label) {
    return static_cast<uint64_t>(std::hash<std::string>{}(label) & 0xffffff);
}

class WindowsFixture : public ::testing::Test {
protected:
    static constexpr const char* kLabels[] = {"main", "recording-overlay", "escape-cancel-notification",
                                              "transcription-notification", "permission-restart-notification"};
    // The context's default window icon: a picture of its own, told apart from every tray icon.
    inline static const framework::Image kDefaultIcon{2, 1, {10, 20, 30, 255, 40, 50, 60, 128}};

    void SetUp() override {
        framework::log::set_sink(sink);
        framework::log::set_max_level(framework::log::Level::Info);
        auto backend_ptr = backend;
        native = std::make_shared<platform::sim::SimNativeWindows>([backend_ptr](const platform::sim::NativeWindowCall& call) {
            std::string label;
            for (const char* candidate : kLabels) {
                if (headless_handle(candidate) == call.window) label = candidate;
            }
            framework::Json detail = nullptr;
            if (call.operation == "resize") detail = framework::Json{call.width, call.height};
            (void)backend_ptr->record(label, "native_" + call.operation, detail);
        });
    }

    void TearDown() override {
        runner.reset();
        framework::log::set_sink(nullptr);
        framework::log::set_max_level(framework::log::Level::Info);
    }

    // Builds and starts the application; `configure` may add states or a setup step.
    void start(const std::function<void(framework::Builder&)>& configure = {}) {
        framework::Builder builder(backend);
        builder.manage<platform::NativeWindows>(native);
        if (configure) configure(builder);
        framework::AppConfig config;
        config.product_name = "ZARN Voice";
        config.identifier = "com.zarn.voice";
        config.default_window_icon = kDefaultIcon;
        framework::WindowConfig main;
        main.label = "main";
        config.windows.push_back(main);
        auto built = builder.build(std::move(config));
        ASSERT_TRUE(built.ok());
        runner = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
    }

    framework::ApplicationHandle app() const { return runner->handle(); }

    // The names of the window's recorded operations, leaving out `skip`.
    std::vector<std::string> ops(const std::string& label, const std::vector<std::string>& skip = {}) const {
        std::vector<std::string> names;
        for (const auto& op : backend->operations_of(label)) {
            if (std::find(skip.begin(), skip.end(), op.name) == skip.end()) names.push_back(op.name);
        }
        return names;
    }

    std::vector<framework::headless::Operation> ops_named(const std::string& label, const std::string& name) const {
        std::vector<framework::headless::Operation> found;
        for (const auto& op : backend->operations_of(label)) {
            if (op.name == name) found.push_back(op);
        }
        return found;
    }

    std::vector<std::string> emitted_names() const {
        std::vector<std::string> names;
        for (const auto& e : backend->emitted()) names.push_back(e.event);
        return names;
    }

    std::vector<std::string> scripts(const std::string& label) const {
        auto window = backend->window(label);
        return window ? window->scripts : std::vector<std::string>{};
    }

    // Forgets what happened so far, so a test sees only its own steps.
    void forget() {
        runner->drain();
        backend->clear_records();
        native->clear();
        sink->clear();
    }

    std::shared_ptr<framework::headless::HeadlessBackend> backend = std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<platform::sim::SimNativeWindows> native;
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    std::unique_ptr<framework::headless::HeadlessRunner> runner;
};

}  // namespace windows_test
