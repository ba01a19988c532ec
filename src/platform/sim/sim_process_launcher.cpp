#include "sim_process_launcher.hpp"

namespace platform::sim {

void SimProcessLauncher::answer_exit_status(int status) {
    std::lock_guard lock(mutex_);
    exit_status_ = status;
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

framework::Result<int> SimProcessLauncher::run(const std::string& program, const std::vector<std::string>& arguments) {
    std::lock_guard lock(mutex_);
    launches_.push_back(Launch{program, arguments});
    if (start_failure_) return framework::make_error(*start_failure_);
    return exit_status_;
}

}  // namespace platform::sim
