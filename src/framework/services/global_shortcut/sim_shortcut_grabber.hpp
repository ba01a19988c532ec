#pragma once
// A scriptable grabber for unit tests: records every grab and ungrab, can be told that another
// program holds a shortcut or that the next operation fails, and delivers presses and releases
// on the calling thread.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shortcut_grabber.hpp"

namespace framework::global_shortcut {

class SimShortcutGrabber : public ShortcutGrabber {
public:
    // --- what tests set up ---
    void fail_start(std::string reason);
    void hold_elsewhere(const Shortcut& shortcut);  // as if another program had grabbed it
    // The next grab (or ungrab) of `shortcut` fails with `reason`.
    void fail_next_grab(const Shortcut& shortcut, std::string reason);
    void fail_next_ungrab(const Shortcut& shortcut, std::string reason);

    // --- what tests drive and read ---
    // `time`: the key event's own time (KeyTime), as the system would stamp it.
    void press(const Shortcut& shortcut, KeyTime time = 0);
    void release(const Shortcut& shortcut, KeyTime time = 0);
    // "grab Ctrl+Shift+Space", "ungrab Ctrl+Shift+F", in call order, successful or not.
    std::vector<std::string> calls() const;
    std::set<Shortcut> grabbed() const;
    void clear_calls();

    // --- ShortcutGrabber ---
    Result<void> start(Sink sink) override;
    Result<void> grab(const Shortcut& shortcut) override;
    Result<void> ungrab(const Shortcut& shortcut) override;

private:
    void deliver(const Shortcut& shortcut, ShortcutState state, KeyTime time);

    mutable std::mutex mutex_;
    Sink sink_;
    std::optional<std::string> start_failure_;
    std::set<Shortcut> held_elsewhere_;
    std::map<Shortcut, std::string> grab_failures_;
    std::map<Shortcut, std::string> ungrab_failures_;
    std::set<Shortcut> grabbed_;
    std::vector<std::string> calls_;
};

}  // namespace framework::global_shortcut
