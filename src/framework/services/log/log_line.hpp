#pragma once
// The one line every log record becomes:
//   [2025-03-07][14:05:09][app_lib::hotkey][INFO] Debounced shortcut toggle (120ms since last)
// date and time in local time, then the record's target and level name.
#include <spdlog/common.h>
#include <spdlog/formatter.h>

#include <memory>

#include "framework/log.hpp"

namespace framework::services {

std::unique_ptr<spdlog::formatter> make_log_line_formatter();
spdlog::level::level_enum to_spdlog_level(log::Level level);

}  // namespace framework::services
