/*
 * Installs a recording sink in the process-wide logger and removes it again on destruction. The
 * destructor sets no sink instead of bringing back an earlier one, so captures must not overlap.
 */
#pragma once
// Collects the log records written while it lives, for tests that check what was logged.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/log.hpp"

namespace test_support {

struct LogRecord {
    framework::log::Level level;
    std::string target;
    std::string message;
};

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) { framework::log::set_sink(sink_); }
    ~LogCapture() { framework::log::set_sink(nullptr); }

    // Returns a copy made under the lock, so other threads may go on logging while a test inspects
    // it. Later records need another call.
    std::vector<LogRecord> records() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->records;
    }

private:
    struct Sink : framework::log::Sink {
        mutable std::mutex mutex;
        std::vector<LogRecord> records;
        // The views are copied into strings because the text they point to may be gone after the
        // call.
        void write(framework::log::Level level, std::string_view target, std::string_view message) override {
            std::lock_guard lock(mutex);
            records.push_back({level, std::string(target), std::string(message)});
        }
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace test_support
