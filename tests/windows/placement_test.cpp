/*
 * Checks the arithmetic that puts small windows at the bottom centre of a monitor, and the choice
 * of that monitor. The physical variant scales the window and its gaps up to whole pixels, while
 * the logical variant scales the monitor down and keeps fractions in the result. Both depend on
 * rounding that goes half away from zero and saturates at the integer limits. The last tests take
 * the monitor under the cursor, then the primary one, then none, and pass query errors on.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "small_windows_placement.hpp"
#include "windows_fixture.hpp"

using framework::LogicalPosition;
using framework::Monitor;
using framework::PhysicalPosition;
using namespace app_lib::small_windows;

namespace {

constexpr std::array<double, 1> kOverlayGaps = {28};
// Each gap is scaled and rounded on its own before they are added up, so the order of the three
// does not matter but their split does.
constexpr std::array<double, 3> kEscapeGaps = {6, 40, 28};
constexpr PhysicalPlacement kOverlay{340, 110, kOverlayGaps, false};
// The final flag keeps the window from rising above the monitor's top edge. kOverlay has it off
// and may end up partly above the monitor.
constexpr PhysicalPlacement kEscape{320, 56, kEscapeGaps, true};

// All monitors made here share one name, so the tests tell them apart by position, size and scale.
Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale) {
    return Monitor{"m", {x, y}, {w, h}, scale};
}

struct PhysicalCase {
    const char* name;
    Monitor monitor;
    PhysicalPlacement window;
    PhysicalPosition expected;
};

TEST(SmallWindowPlacement, PhysicalBottomCentre) {
    // At scale 1.0 the overlay lands at (1920 - 340) / 2 = 790 and 1080 - 110 - 28 = 942. The
    // monitor's origin is added afterwards: -1280 + (1280 - 340) / 2 = -810. With the top edge at
    // 300, y would be 300 + 120 - 56 - 74 = 290 and is raised to 300, the monitor's own edge and
    // not 0.
    const PhysicalCase cases[] = {
        {"overlay 1080p at 1.0", monitor(0, 0, 1920, 1080, 1.0), kOverlay, {790, 942}},
        {"escape 1080p at 1.0", monitor(0, 0, 1920, 1080, 1.0), kEscape, {800, 950}},
        // 425 wide, 137.5 -> 138 high, 35 gap; 1495 / 2 truncates.
        {"overlay 1080p at 1.25", monitor(0, 0, 1920, 1080, 1.25), kOverlay, {747, 907}},
        // 400 wide; 7.5 -> 8, 70, 50, 35 below the top edge.
        {"escape 1080p at 1.25", monitor(0, 0, 1920, 1080, 1.25), kEscape, {760, 917}},
        {"overlay left of primary", monitor(-1280, 0, 1280, 1024, 1.0), kOverlay, {-810, 886}},
        // 130 pixels are needed below the top edge: -10 is held at the top edge.
        {"escape on a short monitor", monitor(0, 0, 1920, 120, 1.0), kEscape, {800, 0}},
        {"overlay on a short monitor", monitor(0, 0, 1920, 120, 1.0), kOverlay, {790, -18}},
        {"escape held at a lower top edge", monitor(0, 300, 1920, 120, 1.0), kEscape, {800, 300}},
        // An odd leftover goes right: (1921 - 340) / 2 = 790.5 truncates toward zero.
        {"odd leftover", monitor(0, 0, 1921, 1080, 1.0), kOverlay, {790, 942}},
        // A window wider than the monitor: -59 / 2 truncates toward zero, not down.
        {"window wider than monitor", monitor(100, 0, 281, 1080, 1.0), kOverlay, {71, 942}},
        {"overlay at 2.0", monitor(2560, -1440, 2560, 1440, 2.0), kOverlay, {3500, -276}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bottom_centre_physical(c.monitor, c.window), c.expected);
    }
}

TEST(SmallWindowPlacement, LogicalBottomCentre) {
    struct Case {
        const char* name;
        Monitor monitor;
        double width, height;
        LogicalPosition expected;
    };
    // The monitor's position and size are divided by the scale and rounded first, and only the
    // centring may leave a half. At scale 0 the width and height divide to infinity and become
    // 4294967295, the x of 10 becomes 2147483647, and the y of 0 gives NaN, which becomes 0.
    const Case cases[] = {
        {"transcription at 2.0", monitor(0, 0, 2560, 1440, 2.0), 450, 120, {415, 572}},
        {"permission at 2.0", monitor(0, 0, 2560, 1440, 2.0), 360, 132, {460, 560}},
        {"permission at 1.25", monitor(0, 0, 1920, 1080, 1.25), 360, 132, {588, 704}},
        // 1366 / 1.5 = 910.67 -> 911: the half pixel stays a fraction.
        {"fractional centre", monitor(0, 0, 1366, 768, 1.5), 450, 120, {230.5, 364}},
        // -1281 / 2 = -640.5 rounds away from zero to -641.
        {"negative half rounds away", monitor(-1281, 0, 1280, 1024, 2.0), 360, 132, {-641 + 140, 512 - 132 - 28}},
        {"zero scale saturates", monitor(10, 0, 1920, 1080, 0.0),
         450, 120, {static_cast<double>(std::numeric_limits<int32_t>::max()) + (4294967295.0 - 450) * 0.5,
                    (0 + 4294967295.0 - 120) - 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = bottom_centre_logical(c.monitor, c.width, c.height);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x);
        EXPECT_DOUBLE_EQ(got.y, c.expected.y);
    }
}

TEST(SmallWindowPlacement, RoundingAndSaturation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct I32 { double in; int32_t out; };
    // Halves go away from zero, so -2.5 gives -3. Values out of range stop at the limits and NaN
    // gives 0, because converting such doubles directly to an integer is undefined in C++.
    for (auto [in, out] : {I32{0.5, 1}, I32{-0.5, -1}, I32{1.4999, 1}, I32{-2.5, -3}, I32{137.5, 138},
                           I32{3e9, std::numeric_limits<int32_t>::max()}, I32{-3e9, std::numeric_limits<int32_t>::min()},
                           I32{inf, std::numeric_limits<int32_t>::max()}, I32{-inf, std::numeric_limits<int32_t>::min()},
                           I32{nan, 0}}) {
        EXPECT_EQ(round_to_i32(in), out) << in;
    }
    struct U32 { double in; uint32_t out; };
    // Negative values stop at 0. The value 4294967294.6 rounds up to exactly the largest uint32_t,
    // so rounding at the very edge must not wrap round to 0.
    for (auto [in, out] : {U32{0.5, 1}, U32{-0.5, 0}, U32{-7, 0}, U32{4294967294.6, std::numeric_limits<uint32_t>::max()},
                           U32{1e12, std::numeric_limits<uint32_t>::max()}, U32{nan, 0}}) {
        EXPECT_EQ(round_to_u32(in), out) << in;
    }
    EXPECT_EQ(physical_length(28, 1.25), 35);
    // 6 * 1.25 is 7.5, which rounds up to 8.
    EXPECT_EQ(physical_length(6, 1.25), 8);
    EXPECT_EQ(physical_length(340, nan), 0);
}

TEST(SmallWindowPlacement, HugeMonitorWrapsAs32BitArithmetic) {
    // A width beyond the signed range is read as signed 32-bit, as the placement rule says.
    auto position = bottom_centre_physical(monitor(0, 0, 4294967295u, 1080, 1.0), kOverlay);
    // 4294967295 read as signed is -1, and -341 / 2 truncates to -170.
    EXPECT_EQ(position.x, (-1 - 340) / 2);
}

using TargetMonitor = windows_test::WindowsFixture;

TEST_F(TargetMonitor, CursorMonitorThenPrimaryThenNone) {
    start();
    const Monitor left = monitor(-1280, 0, 1280, 1024, 1.0);
    const Monitor primary = monitor(0, 0, 1920, 1080, 1.25);
    // The second argument is the index of the primary monitor in the list, here the one at 1.25.
    backend->set_monitors({left, primary}, 1);

    backend->set_cursor({-5, 10});
    EXPECT_EQ(*target_monitor(app()).value(), left);
    backend->set_cursor({5000, 5000});  // outside every monitor
    EXPECT_EQ(*target_monitor(app()).value(), primary);
    // The cursor is still outside, and the remaining monitor is neither under it nor primary. The
    // answer is then a success without a value, not simply the first monitor in the list.
    backend->set_monitors({left}, std::nullopt);
    auto none = target_monitor(app());
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

TEST_F(TargetMonitor, QueryFailuresComeBackUnchanged) {
    start();
    for (const char* operation : {"cursor_position", "monitors", "primary_monitor"}) {
        SCOPED_TRACE(operation);
        backend->set_cursor({5000, 5000});  // so the primary monitor is asked for too
        backend->fail(operation, std::string(operation) + " broke");
        auto chosen = target_monitor(app());
        ASSERT_FALSE(chosen.ok());
        EXPECT_EQ(chosen.error_text(), std::string(operation) + " broke");
    }
}

}  // namespace
