/*
 * Checks that only the first loss of each recording is logged, with its byte count turned into
 * milliseconds through the byte rate given at construction.
 */
#include <gtest/gtest.h>

#include "platform/linux/capture_gap_report.hpp"
#include "support.hpp"

using platform::linux_backend::CaptureGapReport;

TEST(CaptureGapReport, TheFirstGapOfAStreamIsLoggedWithItsLength) {
    audio_test::LogCapture log;
    CaptureGapReport gaps(48000 * 2);  // 48 kHz mono, 16-bit
    // At 96000 bytes per second, 9600 bytes last 100 ms.
    gaps.lost(9600);
    gaps.lost(4800);
    CaptureGapReport next_recording(48000 * 2);
    next_recording.lost(960);
    const auto lines = log.sink->containing("Audio input lost");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, framework::log::Level::Warn);
    EXPECT_EQ(lines[0].target, "app_lib::audio");
    EXPECT_EQ(lines[0].message, "Audio input lost 9600 bytes (100 ms) of this recording; later gaps are not logged");
    EXPECT_EQ(lines[1].message, "Audio input lost 960 bytes (10 ms) of this recording; later gaps are not logged");
}
