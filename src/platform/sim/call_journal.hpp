#pragma once
// One ordered record of calls across several simulated backends, so a test can check the
// order in which an operation used them.
#include <mutex>
#include <string>
#include <vector>

namespace platform::sim {

class CallJournal {
public:
    void record(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace platform::sim
