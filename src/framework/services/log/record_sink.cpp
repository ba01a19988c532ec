/*
 * Filters each record by level, wraps it as an spdlog message and passes it to the outputs in
 * turn.
 */
#include "record_sink.hpp"

#include <spdlog/details/log_msg.h>

#include "log_line.hpp"

namespace framework::services {

RecordSink::RecordSink(log::Level level, std::vector<spdlog::sink_ptr> outputs)
    : level_(level), outputs_(std::move(outputs)) {
    // Each output takes ownership of its formatter, so each gets a new one.
    for (const auto& output : outputs_) output->set_formatter(make_log_line_formatter());
}

void RecordSink::write(log::Level level, std::string_view target, std::string_view message) {
    write_at(std::chrono::system_clock::now(), level, target, message);
}

void RecordSink::write_at(std::chrono::system_clock::time_point time, log::Level level, std::string_view target,
                          std::string_view message) {
    // Higher numbers are more verbose: with level_ at Info, a Debug record stops here.
    if (static_cast<int>(level) > static_cast<int>(level_)) return;
    // The message only views target and message, which stay valid until this call returns.
    spdlog::details::log_msg record(time, spdlog::source_loc{}, spdlog::string_view_t(target.data(), target.size()),
                                    to_spdlog_level(level), spdlog::string_view_t(message.data(), message.size()));
    for (const auto& output : outputs_) {
        try {
            output->log(record);
        } catch (const std::exception&) {
            // A failing output (a full disk) must not take the caller down with it.
        }
    }
}

}  // namespace framework::services
