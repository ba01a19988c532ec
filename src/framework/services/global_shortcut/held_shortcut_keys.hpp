#pragma once
// The grabbed shortcut keys that are down, and when the last one came up. While one is down the
// windowing system has lent the keyboard to this program: X tells the focused window that it
// lost the focus (a FocusOut of grab mode) and gives it back (FocusIn) only when the key comes
// up, so meanwhile toolkits such as GTK show no focused element to the accessibility interface,
// though the user's caret never left their field. Readers of the focus wait here for the key,
// and so does a paste: its keys, sent meanwhile, would go to this program instead of the field.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace framework::global_shortcut {

class HeldShortcutKeys {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit HeldShortcutKeys(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // Told by the service for every press and release the grabber reports (balanced: the
    // grabber reports the release of every press it reported).
    void pressed();
    void released();

    bool any_down() const;

    // Waits while a grabbed key is down, at most `longest`. Answers how long ago the last one
    // came up; nothing when one is still down, or when none ever went down.
    std::optional<std::chrono::milliseconds> wait_until_up(std::chrono::milliseconds longest) const;

private:
    Clock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int down_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_up_;
};

}  // namespace framework::global_shortcut
