#pragma once
// Starts another program for the user with an argument list, never through a shell, and tells
// when it ends.
#include <functional>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace platform {

class ProcessLauncher {
public:
    // The program's exit status, or the system's reason when it could not be started.
    using ExitHandler = std::function<void(framework::Result<int>)>;

    virtual ~ProcessLauncher() = default;
    // Starts `program` (looked up on PATH) with `arguments` in the user's environment, and
    // returns without waiting. `on_exit` runs once, when the program has ended (on a thread
    // of the launcher's own), or at once when it cannot start.
    virtual void start(const std::string& program, const std::vector<std::string>& arguments, ExitHandler on_exit) = 0;
};

}  // namespace platform
