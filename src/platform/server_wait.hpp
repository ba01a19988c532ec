#pragma once
// How long the calling thread may still wait on the sound server. A sound server that hangs (a
// stopped process, a stuck daemon) answers nothing, and every wait on it must end: one step that
// asks it several things (a recording start, a device listing) sets one deadline for all of them
// with a ServerWaitDeadline; a wait outside any such step ends after the backend's own limit.
// Per thread: a step that runs on one worker bounds only its own waits.
#include <chrono>
#include <optional>

namespace platform {

// The text a backend's wait failure carries when the server let the limit pass.
inline constexpr const char* kServerDidNotAnswerText = "the sound server did not answer in time";

class ServerWaitDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // Waits of this thread end `limit` from now (or at an enclosing deadline that comes sooner)
    // until this object ends.
    explicit ServerWaitDeadline(Clock::duration limit) : previous_(current_slot()) {
        Clock::time_point at = Clock::now() + limit;
        if (previous_ && *previous_ < at) at = *previous_;
        at_ = at;
        current_slot() = at;
    }
    ~ServerWaitDeadline() { current_slot() = previous_; }
    ServerWaitDeadline(const ServerWaitDeadline&) = delete;
    ServerWaitDeadline& operator=(const ServerWaitDeadline&) = delete;

    Clock::time_point at() const { return at_; }
    bool passed() const { return Clock::now() >= at_; }

    // When the calling thread's waits must end: its deadline, or `fallback_limit` from now.
    static Clock::time_point for_this_thread(Clock::duration fallback_limit) {
        const auto& current = current_slot();
        return current ? *current : Clock::now() + fallback_limit;
    }

private:
    static std::optional<Clock::time_point>& current_slot() {
        thread_local std::optional<Clock::time_point> current;
        return current;
    }

    std::optional<Clock::time_point> previous_;
    Clock::time_point at_;
};

}  // namespace platform
