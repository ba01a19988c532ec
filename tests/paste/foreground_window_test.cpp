/*
 * Feeds simulated foreground windows to the sampling function and to the background watcher, and
 * checks which window id is remembered. The first test samples by hand into its own slot, so every
 * step is predictable. The second starts the real watcher, which runs on its own and writes to a
 * slot shared by the whole process, so it has to be the first to start it there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clipboard/foreground_window.hpp"
#include "platform/sim/sim_desktop.hpp"

using namespace app_lib::clipboard;
using platform::FocusedWindow;

namespace {

constexpr uint32_t own_pid = 1000;

// An empty optional means no window is in front. The process id is set on every fake because the
// sampler needs it to recognise our own windows.
std::shared_ptr<platform::sim::SimWindowFocus> windows_with(std::optional<FocusedWindow> foreground) {
    auto windows = std::make_shared<platform::sim::SimWindowFocus>();
    windows->set_current_process_id(own_pid);
    windows->set_foreground(foreground);
    return windows;
}

}  // namespace

TEST(ForegroundWindowWatcher, RemembersOnlyWindowsOfOtherKnownProcesses) {
    ForegroundWindowSlot slot;
    // None of these three may be stored: no window at all, a window whose process id is 0, and a
    // window of process 1000, which is our own.
    sample_foreground_window(*windows_with(std::nullopt), slot);
    sample_foreground_window(*windows_with(FocusedWindow{7, 0}), slot);
    sample_foreground_window(*windows_with(FocusedWindow{8, own_pid}), slot);
    EXPECT_FALSE(slot.load().has_value());

    // Process 2000 is neither 0 nor our own 1000, so window 9 is stored.
    sample_foreground_window(*windows_with(FocusedWindow{9, 2000}), slot);
    EXPECT_EQ(slot.load(), 9u);
    // Our own window in front afterwards keeps the other program's window.
    sample_foreground_window(*windows_with(FocusedWindow{8, own_pid}), slot);
    sample_foreground_window(*windows_with(std::nullopt), slot);
    EXPECT_EQ(slot.load(), 9u);
    sample_foreground_window(*windows_with(FocusedWindow{10, 3000}), slot);
    EXPECT_EQ(slot.load(), 10u);
}

TEST(ForegroundWindowWatcher, StartsOnceAndFillsTheProcessWideSlot) {
    // The different window ids, 42 and 43, show which of the two desktops filled the slot.
    auto first = windows_with(FocusedWindow{42, 2000});
    auto second = windows_with(FocusedWindow{43, 2000});
    auto sleeper = std::make_shared<platform::SystemSleeper>();
    ASSERT_TRUE(start_foreground_window_watcher(DesktopAccess{first, nullptr, nullptr, sleeper}).ok());
    // A second start answers ok but leaves its desktop unused, which the zero query count below
    // confirms.
    ASSERT_TRUE(start_foreground_window_watcher(DesktopAccess{second, nullptr, nullptr, sleeper}).ok());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A single query would not show that the watcher repeats, so the loop waits for three. It ends
    // as soon as they are reached, and the ten seconds only bound a failing run.
    while (first->foreground_queries() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(first->foreground_queries(), 3);
    EXPECT_EQ(second->foreground_queries(), 0);
    EXPECT_EQ(last_external_foreground_window()->load(), 42u);
}
