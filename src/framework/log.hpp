#pragma once
// The one log facade of the program. Records carry a target (such as "app_lib::audio") and a
// level; the logging service decides where they go. Formatting is skipped for filtered levels.
#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace framework::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

const char* level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(Level level, std::string_view target, std::string_view message) = 0;
};

// Installs where records go and the most verbose level that passes (Info when never set).
// Records held since hold_until_sink() go to the first sink installed after it, in order.
void set_sink(std::shared_ptr<Sink> sink);
// Keeps the records written while no sink is installed (up to a bound), for the sink that is
// still to come: the log service starts after services that already have things to say.
void hold_until_sink();
void set_max_level(Level level);

// A text that a page (or another party outside the program) hands over to be logged is cut to
// this many characters, "…" marking the cut: it is a reason or a name, and one call must not
// block the caller while a record of megabytes is written, nor fill the log until it starts
// afresh and loses the records before it.
inline constexpr std::size_t kLongestSuppliedText = 500;
std::string supplied_text(std::string_view text);
// No record is longer than this many characters, whatever it carries; the rest is cut.
inline constexpr std::size_t kLongestRecord = 16384;
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Error)) write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Warn)) write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Info)) write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Debug)) write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace framework::log
