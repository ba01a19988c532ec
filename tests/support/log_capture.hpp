/*
 * Routes log output into an in-memory list while an object lives. Construction sets the maximum
 * level and installs a shared sink; destruction removes the sink and sets the level to Info.
 * Writers and the two readers share one mutex in the sink, so a test may read while other threads
 * still log.
 */
#pragma once
// Collects log records for the life of the object, so a test can check what was logged.
#include <algorithm>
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
    explicit LogCapture(framework::log::Level max_level = framework::log::Level::Info)
        : sink_(std::make_shared<Sink>()) {
        framework::log::set_max_level(max_level);
        framework::log::set_sink(sink_);
    }
    ~LogCapture() {
        // The end state is fixed, no sink and level Info, whatever was set before construction.
        framework::log::set_sink(nullptr);
        framework::log::set_max_level(framework::log::Level::Info);
    }

    std::vector<LogRecord> records() const {
        // The copy is made under the lock, so later writes do not change the returned list.
        std::lock_guard lock(sink_->mutex);
        return sink_->records;
    }
    // How many records of that level and target were written.
    int count(framework::log::Level level, std::string_view target) const {
        std::lock_guard lock(sink_->mutex);
        return static_cast<int>(std::count_if(sink_->records.begin(), sink_->records.end(), [&](const LogRecord& record) {
            return record.level == level && record.target == target;
        }));
    }

private:
    struct Sink : framework::log::Sink {
        void write(framework::log::Level level, std::string_view target, std::string_view message) override {
            std::lock_guard lock(mutex);
            // The views are copied into owned strings because their text may not outlive this
            // call.
            records.push_back(LogRecord{level, std::string(target), std::string(message)});
        }
        mutable std::mutex mutex;
        std::vector<LogRecord> records;
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace test_support
