#pragma once
#include "platform/process_launcher.hpp"

namespace platform::linux_backend {

// posix_spawnp with an argument vector: the arguments reach the program as they are, and no
// shell ever sees them; no descriptor of ours but 0 to 2 reaches it. The program gets the
// environment the user's session gave us, not the variables this process set for itself (the
// Qt platform, the web engine's flags), which would change how another Qt or Chromium program
// runs. A thread of its own waits for each program: a settings window may stay open for an
// hour, and no worker may be held that long.
class SpawnProcessLauncher : public ProcessLauncher {
public:
    void start(const std::string& program, const std::vector<std::string>& arguments, ExitHandler on_exit) override;
};

}  // namespace platform::linux_backend
