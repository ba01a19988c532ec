#pragma once
// The audio a capture stream lost (a gap the sound server left in the stream), said once per
// recording: a gap has no samples to deliver, so the recording is that much shorter than the
// time it ran, and a failing source must not flood the log.
#include <cstddef>
#include <cstdint>

namespace platform::linux_backend {

class CaptureGapReport {
public:
    explicit CaptureGapReport(uint64_t bytes_per_second) : bytes_per_second_(bytes_per_second) {}

    // A gap of `bytes`; only the first of a stream's gaps is logged.
    void lost(std::size_t bytes);

private:
    uint64_t bytes_per_second_;
    bool reported_ = false;
};

}  // namespace platform::linux_backend
