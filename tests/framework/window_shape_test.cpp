// The rounded box a small window is cut to where no compositor blends its transparent corners.
#include <gtest/gtest.h>

#include "framework/x11/window_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using framework::x11::rounded_box_rectangles;
using framework::x11::RoundedBox;
using framework::x11::WindowExtent;

namespace {

// A window that holds every box of the first cases whole.
constexpr WindowExtent kScreen{1920, 1080};

bool covers(const std::vector<xcb_rectangle_t>& rectangles, int x, int y) {
    for (const auto& r : rectangles) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    }
    return false;
}

struct Point {
    int x;
    int y;
    bool inside;
};

struct ShapeCase {
    const char* name;
    RoundedBox box;
    std::vector<Point> points;
};

}  // namespace

TEST(RoundedBoxRectangles, CoversThePillAndLeavesItsCornersOut) {
    const std::vector<ShapeCase> cases = {
        // The overlay's pill: 999 px of radius on a 44 px high box are round ends of 22 px.
        {"pill", {10, 20, 200, 44, 999},
         {{10, 20, false}, {11, 21, false}, {209, 63, false}, {209, 20, false}, {10, 63, false},
          {10, 42, true}, {209, 42, true}, {32, 20, true}, {110, 20, true}, {110, 63, true},
          {9, 42, false}, {210, 42, false}, {110, 19, false}, {110, 64, false}}},
        // The same pill at a display scale of 2: round at device pixels, not a scaled staircase.
        {"pill at scale 2", {20, 40, 400, 88, 1998},
         {{20, 40, false}, {23, 43, false}, {21, 84, true}, {418, 84, true}, {64, 40, true}, {36, 52, true},
          {30, 43, false}}},
        // At 1.25 the box lies on half pixels: a pixel is in when its centre is.
        {"pill at scale 1.25", {12.5, 25, 250, 55, 1248.75},
         {{13, 52, true}, {12, 52, false}, {262, 52, true}, {263, 52, false}, {137, 25, true}, {137, 79, true},
          {137, 80, false}, {13, 25, false}}},
        // The permission notification's corners of 28 px on a taller box.
        {"rounded corners", {0, 0, 300, 100, 28},
         {{0, 0, false}, {4, 4, false}, {8, 8, true}, {0, 28, true}, {0, 50, true}, {299, 99, false}, {291, 91, true}}},
        {"square", {5, 5, 10, 10, 0}, {{5, 5, true}, {14, 14, true}, {4, 5, false}, {15, 14, false}}},
    };
    for (const auto& c : cases) {
        const auto rectangles = rounded_box_rectangles(c.box, kScreen);
        for (const auto& p : c.points) {
            EXPECT_EQ(covers(rectangles, p.x, p.y), p.inside) << c.name << " at " << p.x << "," << p.y;
        }
        // Rows of equal extent are merged: the straight part of a box is one rectangle.
        EXPECT_LT(rectangles.size(), static_cast<std::size_t>(c.box.height)) << c.name;
    }
}

TEST(RoundedBoxRectangles, AnEmptyBoxShowsNothing) {
    EXPECT_TRUE(rounded_box_rectangles({10, 10, 0, 44, 22}, kScreen).empty());
    EXPECT_TRUE(rounded_box_rectangles({10, 10, 200, 0, 22}, kScreen).empty());
}

// A page reports whatever its CSS draws. A box far larger than the window gave a row for every
// one of its pixels (billions, or a request larger than X takes); it is cut to the window.
TEST(RoundedBoxRectangles, AReportedBoxIsCutToTheWindow) {
    constexpr double kHuge = 1e9;
    const double not_a_number = std::nan("");
    const double infinite = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        RoundedBox box;
        WindowExtent window;
        std::vector<xcb_rectangle_t> expected;  // empty: checked by the bounds alone
        bool shows_nothing;
    };
    const std::vector<Case> cases = {
        {"a column taller than the window", {0, -kHuge, 100, 2 * kHuge, 0}, {340, 110}, {{0, 0, 100, 110}}, false},
        {"a pill larger than the window", {-kHuge, -kHuge, 3 * kHuge, 3 * kHuge, 1.5 * kHuge}, {340, 110}, {}, false},
        {"a pill of the largest numbers", {-1e308, -1e308, 1.7e308, 1.7e308, 1.7e308}, {340, 110}, {}, false},
        {"a window past 16-bit coordinates", {0, 0, kHuge, kHuge, 0}, {100000, 70000}, {{0, 0, 32767, 32767}}, false},
        {"a box beside the window", {400, 0, 50, 50, 0}, {340, 110}, {}, true},
        {"a box above the window", {0, -200, 50, 50, 0}, {340, 110}, {}, true},
        {"a width that is not a number", {0, 0, not_a_number, 44, 22}, {340, 110}, {}, true},
        {"an infinite height", {0, 0, 200, infinite, 22}, {340, 110}, {}, true},
        {"an infinite radius", {0, 0, 200, 44, infinite}, {340, 110}, {}, true},
        {"a left edge at minus infinity", {-infinite, 0, 200, 44, 0}, {340, 110}, {}, true},
    };
    for (const auto& c : cases) {
        const auto rectangles = rounded_box_rectangles(c.box, c.window);
        EXPECT_EQ(rectangles.empty(), c.shows_nothing) << c.name;
        EXPECT_LE(rectangles.size(), static_cast<std::size_t>(std::min(c.window.height, 32767))) << c.name;
        for (const auto& r : rectangles) {
            EXPECT_GE(r.x, 0) << c.name;
            EXPECT_GE(r.y, 0) << c.name;
            EXPECT_LE(r.x + r.width, std::min(c.window.width, 32767)) << c.name;
            EXPECT_LE(r.y + r.height, std::min(c.window.height, 32767)) << c.name;
        }
        if (!c.expected.empty()) {
            ASSERT_EQ(rectangles.size(), c.expected.size()) << c.name;
            for (std::size_t i = 0; i < rectangles.size(); ++i) {
                EXPECT_EQ(rectangles[i].x, c.expected[i].x) << c.name;
                EXPECT_EQ(rectangles[i].y, c.expected[i].y) << c.name;
                EXPECT_EQ(rectangles[i].width, c.expected[i].width) << c.name;
                EXPECT_EQ(rectangles[i].height, c.expected[i].height) << c.name;
            }
        }
    }
    // The pill larger than the window fills it but for the rounding of its corners, cut to the window.
    const auto filled = rounded_box_rectangles({-kHuge, -kHuge, 3 * kHuge, 3 * kHuge, 1.5 * kHuge}, {340, 110});
    EXPECT_TRUE(covers(filled, 170, 55));
    EXPECT_FALSE(covers(filled, 0, 0));
}
