#pragma once
// Where the log facade's records go once the logging service runs: every output gets the
// same line (see log_line.hpp), and records more verbose than the level never reach any.
#include <spdlog/sinks/sink.h>

#include <chrono>
#include <memory>
#include <vector>

#include "framework/log.hpp"

namespace framework::services {

class RecordSink : public log::Sink {
public:
    // Gives each output the record line format.
    RecordSink(log::Level level, std::vector<spdlog::sink_ptr> outputs);

    void write(log::Level level, std::string_view target, std::string_view message) override;
    // As write, stamped with the given time instead of now.
    void write_at(std::chrono::system_clock::time_point time, log::Level level, std::string_view target,
                  std::string_view message);

private:
    log::Level level_;
    std::vector<spdlog::sink_ptr> outputs_;
};

}  // namespace framework::services
