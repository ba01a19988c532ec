/*
 * Plays the windowing system in memory: failures and foreign holders set beforehand decide how
 * start, grab and ungrab turn out, and each grab or ungrab is recorded before its outcome is
 * decided. Presses and releases go to the sink given to start, provided the shortcut is grabbed at
 * that moment. One mutex guards the state and is released before the sink runs.
 */
#include "sim_shortcut_grabber.hpp"

namespace framework::global_shortcut {

void SimShortcutGrabber::fail_start(std::string reason) {
    std::lock_guard lock(mutex_);
    start_failure_ = std::move(reason);
}

void SimShortcutGrabber::hold_elsewhere(const Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    held_elsewhere_.insert(shortcut);
}

void SimShortcutGrabber::fail_next_grab(const Shortcut& shortcut, std::string reason) {
    std::lock_guard lock(mutex_);
    // Holds one pending failure per shortcut; a second call before the grab replaces the reason.
    grab_failures_[shortcut] = std::move(reason);
}

void SimShortcutGrabber::fail_next_ungrab(const Shortcut& shortcut, std::string reason) {
    std::lock_guard lock(mutex_);
    ungrab_failures_[shortcut] = std::move(reason);
}

void SimShortcutGrabber::press(const Shortcut& shortcut, KeyTime time) {
    deliver(shortcut, ShortcutState::Pressed, time);
}

void SimShortcutGrabber::release(const Shortcut& shortcut, KeyTime time) {
    deliver(shortcut, ShortcutState::Released, time);
}

void SimShortcutGrabber::deliver(const Shortcut& shortcut, ShortcutState state, KeyTime time) {
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        if (!grabbed_.contains(shortcut)) return;  // the system only reports what was grabbed
        // Copied so that it can be called after the lock is gone: a sink that grabs or ungrabs in
        // response would otherwise deadlock on mutex_.
        sink = sink_;
    }
    // Empty until a start has succeeded.
    if (sink) sink(shortcut, state, time);
}

std::vector<std::string> SimShortcutGrabber::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::set<Shortcut> SimShortcutGrabber::grabbed() const {
    std::lock_guard lock(mutex_);
    return grabbed_;
}

void SimShortcutGrabber::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

Result<void> SimShortcutGrabber::start(Sink sink) {
    std::lock_guard lock(mutex_);
    // Unlike the grab failures this one is not used up, so later starts fail as well.
    if (start_failure_) return make_error(*start_failure_);
    sink_ = std::move(sink);
    return {};
}

namespace {

// Takes the scripted failure of `shortcut` out of `failures`, if there is one.
std::optional<std::string> take_failure(std::map<Shortcut, std::string>& failures, const Shortcut& shortcut) {
    auto failure = failures.find(shortcut);
    if (failure == failures.end()) return std::nullopt;
    // Moved out first, because the erase destroys the stored string.
    std::string reason = std::move(failure->second);
    failures.erase(failure);
    return reason;
}

}  // namespace

Result<void> SimShortcutGrabber::grab(const Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    calls_.push_back("grab " + shortcut.text());
    // Checked before held_elsewhere_, so a scripted reason wins once and the next grab reports the
    // other holder.
    if (auto reason = take_failure(grab_failures_, shortcut)) return make_error(std::move(*reason));
    if (held_elsewhere_.contains(shortcut)) {
        return make_error("Failed to register shortcut \"" + shortcut.text() + "\": another program already holds it");
    }
    grabbed_.insert(shortcut);
    return {};
}

Result<void> SimShortcutGrabber::ungrab(const Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    calls_.push_back("ungrab " + shortcut.text());
    // A failed ungrab leaves the shortcut in grabbed_, and its presses are still delivered.
    if (auto reason = take_failure(ungrab_failures_, shortcut)) return make_error(std::move(*reason));
    grabbed_.erase(shortcut);
    return {};
}

}  // namespace framework::global_shortcut
