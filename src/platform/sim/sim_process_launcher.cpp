/*
 * Starts no process: start() notes the program and arguments, then calls the exit handler before
 * it returns, with either the scripted start failure or the exit status, which is 0 unless set.
 */
#include "sim_process_launcher.hpp"

namespace platform::sim {

void SimProcessLauncher::answer_exit_status(int status) {
    std::lock_guard lock(mutex_);
    exit_status_ = status;
    // A start failure outranks the status, so it has to go for the new status to be seen.
    start_failure_.reset();
}

void SimProcessLauncher::fail_to_start(std::string reason) {
    std::lock_guard lock(mutex_);
    start_failure_ = std::move(reason);
}

std::vector<SimProcessLauncher::Launch> SimProcessLauncher::launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
}

void SimProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments,
                               ExitHandler on_exit) {
    framework::Result<int> outcome = 0;
    {
        std::lock_guard lock(mutex_);
        launches_.push_back(Launch{program, arguments});
        if (start_failure_) {
            outcome = framework::make_error(*start_failure_);
        } else {
            outcome = exit_status_;
        }
    }
    // Called after the lock is released, so the handler can call launches() or start() again
    // without deadlock.
    on_exit(std::move(outcome));
}

}  // namespace platform::sim
