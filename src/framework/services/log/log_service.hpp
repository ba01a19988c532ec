#pragma once
// The logging service (key "log"; no bridge commands, and no window is granted any): once
// started, the records of the log facade at the configured level and above go to standard
// output and to "<product name>.log" in the application's log folder.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/log.hpp"
#include "framework/service.hpp"

namespace framework::services {

struct LogSettings {
    log::Level level = log::Level::Info;  // the most verbose level that is written
    uint64_t max_file_size = 52'428'800;  // the log file is restarted before it would pass this
    bool to_stdout = true;
};

// The level named by the environment variable `variable` when it asks for more than
// `fallback` ("debug" or "trace", any case); otherwise `fallback`. A developer's switch for
// seeing debug records, the start-up trace among them; it never hides records.
log::Level level_from_environment(const char* variable, log::Level fallback);

class LogService : public Service {
public:
    explicit LogService(LogSettings settings = {});

    std::string key() const override { return "log"; }
    // Creates the log folder and opens the file; fails when either cannot be done, and then
    // logs to standard error instead of the file. Something other than a regular file at the
    // file's name (a link, a folder, a FIFO) is left alone: the log goes to standard error,
    // whose first record says why, and the start goes on.
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

private:
    LogSettings settings_;
};

}  // namespace framework::services
