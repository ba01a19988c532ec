#pragma once
// A window whose page is gone (its renderer crashed, was killed or ran out of memory) shows
// nothing until the page is loaded again. The main page drives every dictation, so a dictation
// it was running is ended as the user's cancel would end it: the recording stopped and its
// files deleted, the Escape cancel turned off (Escape reaches other programs again), the small
// windows hidden and the tray back to idle. Then the page is loaded again and starts afresh. A
// page that keeps ending is reloaded after a growing wait, never in a tight loop.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/window.hpp"

namespace app_lib::page_recovery {

inline constexpr const char* kLogTarget = "app_lib::page_recovery";

// The wait before a gone page is loaded again: none when it had stayed up for a while since
// its last reload; when it ends again sooner, 1 s, then twice the wait before, at most 60 s.
class ReloadBackoff {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kFirstWait{1000};
    static constexpr std::chrono::milliseconds kLongestWait{60000};
    // How long a reloaded page must last for its next end to count as a first one again.
    static constexpr std::chrono::milliseconds kSettledAfter{60000};

    explicit ReloadBackoff(Clock clock);
    // The page ended now: how long to wait before loading it again.
    std::chrono::milliseconds wait_after_end();

private:
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> reloaded_at_;
    std::chrono::milliseconds wait_{0};
};

// Runs `work` on the event-loop thread once `wait` has passed; never on the caller's stack.
using Scheduler = std::function<void(const framework::ApplicationHandle& app, std::chrono::milliseconds wait,
                                     std::function<void()> work)>;
// The program's scheduler: a sleeping thread of its own for a wait, a post for none.
void run_on_main_thread_after(const framework::ApplicationHandle& app, std::chrono::milliseconds wait,
                              std::function<void()> work);

// Managed state: the reload waits of every window, by label.
class PageRecovery {
public:
    explicit PageRecovery(ReloadBackoff::Clock clock = std::chrono::steady_clock::now,
                          Scheduler schedule = run_on_main_thread_after);

    // The window's page is gone; `how` says how its renderer ended. On the event-loop thread.
    void page_gone(const framework::Window& window, const std::string& how);

private:
    ReloadBackoff::Clock clock_;
    Scheduler schedule_;
    std::mutex mutex_;
    std::map<std::string, ReloadBackoff> backoffs_;
};

// What a gone main page leaves running is ended: the recording (discarded), the Escape cancel,
// the small windows and the tray's dictation status.
void end_dictation_of_gone_page(const framework::ApplicationHandle& app);

}  // namespace app_lib::page_recovery
