#pragma once
// A start-up that runs at most once per process. Only the call that ran it sees its error;
// later calls succeed without a new attempt, and a concurrent caller waits for the first.
#include <functional>
#include <mutex>

#include "framework/result.hpp"

namespace app_lib {

class RunOnceGuard {
public:
    framework::Result<void> run(const std::function<framework::Result<void>()>& start) {
        framework::Result<void> outcome;
        std::call_once(flag_, [&] { outcome = start(); });
        return outcome;
    }

private:
    std::once_flag flag_;
};

}  // namespace app_lib
