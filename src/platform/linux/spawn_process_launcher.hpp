#pragma once
#include "platform/process_launcher.hpp"

namespace platform::linux_backend {

// posix_spawnp with an argument vector: the arguments reach the program as they are, and no
// shell ever sees them.
class SpawnProcessLauncher : public ProcessLauncher {
public:
    framework::Result<int> run(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace platform::linux_backend
