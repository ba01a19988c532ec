#include "log_service.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "framework/app_handle.hpp"
#include "framework/private_files.hpp"
#include "framework/regular_file.hpp"
#include "fresh_start_file_sink.hpp"
#include "record_sink.hpp"

namespace framework::services {

log::Level level_from_environment(const char* variable, log::Level fallback) {
    const char* value = std::getenv(variable);
    if (!value) return fallback;
    std::string name(value);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    log::Level asked = fallback;
    if (name == "debug") asked = log::Level::Debug;
    if (name == "trace") asked = log::Level::Trace;
    return static_cast<int>(asked) > static_cast<int>(fallback) ? asked : fallback;
}


LogService::LogService(LogSettings settings) : settings_(settings) {
    // The services that start before this one (the single-instance hand-over among them) log
    // into a log that does not exist yet: keep their records for it.
    log::hold_until_sink();
}

namespace {

constexpr const char* kTarget = "framework::log";

Result<std::filesystem::path> log_file_path(const ApplicationHandle& app) {
    auto folder = app.app_log_dir();
    if (!folder) return folder.error();
    if (std::error_code error = create_private_folders(*folder)) {
        return make_error("failed to create log folder " + folder->string() + ": " + error.message());
    }
    return *folder / (app.config().product_name + ".log");
}

Result<std::shared_ptr<FreshStartFileSink>> open_log_file(const Result<std::filesystem::path>& path, uint64_t max_size) {
    if (!path) return path.error();
    return FreshStartFileSink::open(*path, max_size);
}

}  // namespace

Result<ServiceStart> LogService::start(const ApplicationHandle& app) {
    const auto path = log_file_path(app);
    auto file = open_log_file(path, settings_.max_file_size);
    // Something other than a file at the log's name (a link, a folder, a FIFO) is left alone:
    // the program runs and logs to standard error, and says so there.
    std::optional<std::string> planted = path && !file ? other_than_regular_file(*path) : std::nullopt;
    std::vector<spdlog::sink_ptr> outputs;
    if (file) {
        if (settings_.to_stdout) outputs.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        outputs.push_back(*file);
    } else {
        // Without its file the log goes to standard error alone, where the reason the start
        // ends goes too: what the services before this one logged is not lost.
        outputs.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    }
    log::set_sink(std::make_shared<RecordSink>(settings_.level, std::move(outputs)));
    log::set_max_level(settings_.level);
    if (planted) {
        log::warn(kTarget, "the log file {} is {}, not a regular file: it is neither followed nor written, and the "
                  "log goes to standard error only", path->string(), *planted);
        return ServiceStart::Continue;
    }
    if (!file) return file.error();
    return ServiceStart::Continue;
}

bool LogService::handle(const std::string&, Invocation&) { return false; }

}  // namespace framework::services
