#pragma once
// Shared pieces of the audio tests: an application on the headless backend, WAV sinks that
// keep samples in memory or fail on demand, and a log sink that keeps records.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wav_writer.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/log.hpp"

namespace audio_test {

struct Written {
    std::mutex mutex;
    std::vector<int16_t> samples;
    bool finished = false;
    bool abandoned = false;
    std::vector<int16_t> copy() {
        std::lock_guard lock(mutex);
        return samples;
    }
};

// Keeps what reaches the file; fails every write once `fail_after` samples were accepted.
class MemorySink : public app_lib::audio::WavSink {
public:
    explicit MemorySink(std::shared_ptr<Written> written, std::size_t fail_after = SIZE_MAX)
        : written_(std::move(written)), fail_after_(fail_after) {}
    framework::Result<void> write(const int16_t* samples, std::size_t count) override {
        std::lock_guard lock(written_->mutex);
        if (written_->samples.size() + count > fail_after_) return framework::make_error("No space left on device (os error 28)");
        written_->samples.insert(written_->samples.end(), samples, samples + count);
        return {};
    }
    framework::Result<void> finish() override {
        written_->finished = true;
        return {};
    }
    void abandon() override { written_->abandoned = true; }

private:
    std::shared_ptr<Written> written_;
    std::size_t fail_after_;
};

inline std::unique_ptr<app_lib::audio::WavWriter> memory_writer(std::shared_ptr<Written> written,
                                                               std::size_t fail_after = SIZE_MAX) {
    return std::make_unique<app_lib::audio::WavWriter>(std::make_unique<MemorySink>(std::move(written), fail_after));
}

struct LogRecord {
    framework::log::Level level;
    std::string target;
    std::string message;
};

class CapturingLog : public framework::log::Sink {
public:
    void write(framework::log::Level level, std::string_view target, std::string_view message) override {
        std::lock_guard lock(mutex_);
        records_.push_back(LogRecord{level, std::string(target), std::string(message)});
    }
    std::vector<LogRecord> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<LogRecord> containing(const std::string& text) {
        std::vector<LogRecord> found;
        for (auto& record : records()) {
            if (record.message.find(text) != std::string::npos) found.push_back(record);
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// Installs a capturing log sink for the life of the object.
struct LogCapture {
    std::shared_ptr<CapturingLog> sink = std::make_shared<CapturingLog>();
    LogCapture() {
        framework::log::set_sink(sink);
        framework::log::set_max_level(framework::log::Level::Debug);
    }
    ~LogCapture() {
        framework::log::set_sink(nullptr);
        framework::log::set_max_level(framework::log::Level::Info);
    }
};

// A running application without a display, with the windows the audio events go to.
struct HeadlessApp {
    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::unique_ptr<framework::headless::HeadlessRunner> runner;

    explicit HeadlessApp(const std::string& identifier = "com.zarn.voice.test") {
        framework::Builder builder(backend);
        framework::AppConfig config;
        config.product_name = "Test";
        config.identifier = identifier;
        framework::WindowConfig main;
        main.label = "main";
        config.windows.push_back(main);
        auto built = builder.build(std::move(config));
        runner = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
    }
    framework::ApplicationHandle handle() const { return runner->handle(); }
    std::vector<framework::headless::EmittedEvent> events() const { return backend->emitted(); }
    std::vector<framework::headless::EmittedEvent> events_named(const std::string& name) const {
        std::vector<framework::headless::EmittedEvent> found;
        for (auto& event : backend->emitted()) {
            if (event.event == name) found.push_back(event);
        }
        return found;
    }
};

}  // namespace audio_test
