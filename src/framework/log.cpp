#include "log.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "unicode.hpp"

namespace framework::log {

namespace {

std::mutex sink_mutex;
std::shared_ptr<Sink> current_sink;
std::atomic<int> max_level{static_cast<int>(Level::Info)};

struct HeldRecord {
    Level level;
    std::string target;
    std::string message;
};
// A start-up says little before the log service runs; the bound keeps a runaway loop from
// growing this without end.
constexpr std::size_t kMaxHeldRecords = 1000;
bool holding = false;
std::vector<HeldRecord> held;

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
    std::vector<HeldRecord> waiting;
    {
        std::lock_guard lock(sink_mutex);
        current_sink = sink;
        if (!sink || !holding) return;
        holding = false;
        waiting.swap(held);
    }
    for (const HeldRecord& record : waiting) sink->write(record.level, record.target, record.message);
}

void hold_until_sink() {
    std::lock_guard lock(sink_mutex);
    holding = true;
}

std::string supplied_text(std::string_view text) { return unicode::shorten(text, kLongestSuppliedText); }

void set_max_level(Level level) { max_level.store(static_cast<int>(level)); }

bool enabled(Level level) { return static_cast<int>(level) <= max_level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    // Records carry text from outside (a feed's answer, a device or program name, a page's
    // report): a line break there must not start a forged record, nor a control sequence
    // reach the terminal that shows the log. A record is one line of printable text.
    std::string escaped;
    // Characters take at least a byte each: only a longer message can hold too many.
    if (message.size() > kLongestRecord) {
        escaped = unicode::shorten(message, kLongestRecord);
        message = escaped;
    }
    if (unicode::needs_control_escape(message)) {
        escaped = unicode::escape_control(message);
        message = escaped;
    }
    std::shared_ptr<Sink> sink;
    {
        std::lock_guard lock(sink_mutex);
        sink = current_sink;
        if (!sink && holding && held.size() < kMaxHeldRecords) {
            held.push_back(HeldRecord{level, std::string(target), std::string(message)});
        }
    }
    if (sink) sink->write(level, target, message);
}

}  // namespace framework::log
