/*
 * Counts presses against releases under a mutex and lets readers wait until the count is back at
 * zero.
 */
#include "held_shortcut_keys.hpp"

namespace framework::global_shortcut {

void HeldShortcutKeys::pressed() {
    std::lock_guard lock(mutex_);
    ++down_;
}

void HeldShortcutKeys::released() {
    {
        std::lock_guard lock(mutex_);
        // A release without a press must not push the count below zero, or waiters would miss zero
        // after the next press.
        if (down_ > 0) --down_;
        last_up_ = clock_();
    }
    changed_.notify_all();
}

bool HeldShortcutKeys::any_down() const {
    std::lock_guard lock(mutex_);
    return down_ > 0;
}

std::optional<std::chrono::milliseconds> HeldShortcutKeys::wait_until_up(std::chrono::milliseconds longest) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, longest, [this] { return down_ == 0; })) return std::nullopt;
    if (!last_up_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *last_up_);
}

}  // namespace framework::global_shortcut
