#pragma once
// Wall-clock time in milliseconds since the Unix epoch (0 when the clock reads before it).
// Timing rules take it as a function so that tests can set the time.
#include <cstdint>
#include <functional>

namespace app_lib::hotkey {

using WallClock = std::function<uint64_t()>;

uint64_t system_time_ms();

}  // namespace app_lib::hotkey
