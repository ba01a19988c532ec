#pragma once
// Starts another program with an argument list, never through a shell, and waits for it.
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace platform {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Runs `program` (looked up on PATH) with `arguments` and answers its exit status; an error
    // carries the system's reason when the program cannot be started.
    virtual framework::Result<int> run(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace platform
