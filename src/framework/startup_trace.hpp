#pragma once
// Start-up steps with their times since the process started, for finding where start-up time
// goes. Each mark costs a clock read and a copy of the step's name; the lines reach the log at
// debug level only. Marks made before the logging service is configured are kept (the first
// few dozen) and written with the first mark made once debug records pass.
#include <string_view>

namespace framework::startup_trace {

inline constexpr std::string_view kLogTarget = "framework::startup";

// Records that `step` was reached now; thread-safe.
void mark(std::string_view step);

// Milliseconds between the process's start (as the kernel counts it) and now.
double ms_since_process_start();

}  // namespace framework::startup_trace
