/*
 * Records window calls and answers each with success or a scripted failure. The three window
 * operations build a call record and pass it to take(), which stores it, uses up a pending failure
 * for that operation name, tells the journal and then returns the result. Calls that fail are
 * recorded and journaled too.
 */
#include "sim_native_window.hpp"

namespace platform::sim {

SimNativeWindows::SimNativeWindows(Journal journal) : journal_(std::move(journal)) {}

void SimNativeWindows::fail(const std::string& operation, std::string reason, int times) {
    std::lock_guard lock(mutex_);
    failures_[operation].emplace_back(std::move(reason), times);
}

std::vector<NativeWindowCall> SimNativeWindows::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Forgets the recorded calls only; failures still pending stay in force.
void SimNativeWindows::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

framework::Result<void> SimNativeWindows::set_topmost(uint64_t window) {
    return take(NativeWindowCall{"set_topmost", window});
}

framework::Result<void> SimNativeWindows::set_tool_window_style(uint64_t window) {
    return take(NativeWindowCall{"set_tool_window_style", window});
}

framework::Result<void> SimNativeWindows::resize(uint64_t window, int32_t width, int32_t height) {
    return take(NativeWindowCall{"resize", window, width, height});
}

framework::Result<void> SimNativeWindows::take(NativeWindowCall call) {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        auto pending = failures_.find(call.operation);
        if (pending != failures_.end() && !pending->second.empty()) {
            // Failures are used up in the order they were added. With times 2, the first call
            // leaves 1 and the second reaches 0 and removes the entry. The reason is copied first
            // because it refers into that entry.
            auto& [reason, remaining] = pending->second.front();
            failure = reason;
            if (--remaining <= 0) pending->second.erase(pending->second.begin());
        }
    }
    // Outside the lock: the journal may call back into the framework's records.
    if (journal_) journal_(call);
    if (failure) return framework::make_error(*failure);
    return {};
}

}  // namespace platform::sim
