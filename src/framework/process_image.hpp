#pragma once
// What the system tells about running processes: the environment the user's session gave this
// process, and the program file a process runs.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace framework {

// Keeps the environment as the user's session handed it over, before this process changes its
// own (the Qt platform, the web engine's flags). Only the first call counts; call it first thing.
void remember_user_environment();
// The remembered environment as "NAME=value" entries (the current one when never remembered),
// without the variables this program passes only to itself, which every program started for
// the user gets instead of ours.
std::vector<std::string> user_environment();

// The program file process `pid` runs (0: this process), as /proc/<pid>/exe names it; without
// the " (deleted)" mark the system adds once that file was replaced or removed, so the path
// names where the program lives (as after an update). Nothing when it cannot be read.
std::optional<std::string> process_executable(pid_t pid = 0);

}  // namespace framework
