/*
 * Logs a recording's first audio gap with its length, and ignores the later ones.
 */
#include "platform/linux/capture_gap_report.hpp"

#include "framework/log.hpp"

namespace platform::linux_backend {

void CaptureGapReport::lost(std::size_t bytes) {
    if (reported_) return;
    reported_ = true;
    // At 32000 bytes per second, 3200 bytes are 100 ms; a zero rate gives 0.
    const uint64_t ms = bytes_per_second_ == 0 ? 0 : static_cast<uint64_t>(bytes) * 1000 / bytes_per_second_;
    framework::log::warn("app_lib::audio", "Audio input lost {} bytes ({} ms) of this recording; later gaps are not logged",
                         bytes, ms);
}

}  // namespace platform::linux_backend
