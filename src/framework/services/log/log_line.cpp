/*
 * Builds the formatter for log lines and translates levels between the framework and spdlog. The
 * formatter calls LevelNameFlag wherever the pattern has its custom flag, and that turns the
 * record's spdlog level back into the framework's name.
 */
#include "log_line.hpp"

#include <spdlog/pattern_formatter.h>

#include <cstring>

namespace framework::services {

namespace {

log::Level from_spdlog_level(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return log::Level::Trace;
        case spdlog::level::debug: return log::Level::Debug;
        case spdlog::level::info: return log::Level::Info;
        case spdlog::level::warn: return log::Level::Warn;
        // spdlog's critical has no counterpart in this mapping and is shown as Error.
        default: return log::Level::Error;
    }
}

// spdlog's own level names are lower case ("info"); records carry the framework's names.
class LevelNameFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const char* name = log::level_name(from_spdlog_level(msg.level));
        dest.append(name, name + std::strlen(name));
    }
    // spdlog clones custom flags when it copies a formatter; this one has no state, so a new
    // object is an equal copy.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

}  // namespace

// The custom flag is registered before the pattern is set, because set_pattern resolves the flags
// as it compiles the pattern.
std::unique_ptr<spdlog::formatter> make_log_line_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
    // %n is the logger name, which each record sets to its target.
    formatter->add_flag<LevelNameFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
    return formatter;
}

spdlog::level::level_enum to_spdlog_level(log::Level level) {
    switch (level) {
        case log::Level::Error: return spdlog::level::err;
        case log::Level::Warn: return spdlog::level::warn;
        case log::Level::Info: return spdlog::level::info;
        case log::Level::Debug: return spdlog::level::debug;
        case log::Level::Trace: return spdlog::level::trace;
    }
    // Reached only if level holds none of the values listed above.
    return spdlog::level::info;
}

}  // namespace framework::services
