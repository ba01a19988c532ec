/*
 * Reads the adjustable system clock, so a later call can answer less than an earlier one.
 */
#include "wall_clock.hpp"

#include <chrono>

namespace app_lib::hotkey {

uint64_t system_time_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Cast to unsigned, a negative count would wrap to a huge time.
    if (since_epoch.count() < 0) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace app_lib::hotkey
