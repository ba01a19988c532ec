#include "log.hpp"

#include <atomic>
#include <mutex>

namespace framework::log {

namespace {

std::mutex sink_mutex;
std::shared_ptr<Sink> current_sink;
std::atomic<int> max_level{static_cast<int>(Level::Info)};

}  // namespace

const char* level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "INFO";
}

void set_sink(std::shared_ptr<Sink> sink) {
    std::lock_guard lock(sink_mutex);
    current_sink = std::move(sink);
}

void set_max_level(Level level) { max_level.store(static_cast<int>(level)); }

bool enabled(Level level) { return static_cast<int>(level) <= max_level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    std::shared_ptr<Sink> sink;
    {
        std::lock_guard lock(sink_mutex);
        sink = current_sink;
    }
    if (sink) sink->write(level, target, message);
}

}  // namespace framework::log
