#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_launcher.hpp"

namespace platform::sim {

// Records every launch and answers the exit status (or start failure) a test sets, at once.
class SimProcessLauncher : public ProcessLauncher {
public:
    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
    };

    void answer_exit_status(int status);
    void fail_to_start(std::string reason);
    std::vector<Launch> launches() const;

    void start(const std::string& program, const std::vector<std::string>& arguments, ExitHandler on_exit) override;

private:
    mutable std::mutex mutex_;
    std::vector<Launch> launches_;
    int exit_status_ = 0;
    std::optional<std::string> start_failure_;
};

}  // namespace platform::sim
