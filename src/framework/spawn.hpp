#pragma once
// Starting another program. It gets standard input, output and error and no other descriptor
// of ours: this process holds the web engine's sockets and shared memory and its storage files
// open for writing, none of which a browser or a settings window should be able to touch, and
// not every library marks its descriptors close-on-exec. It starts with every signal at its
// default action and none blocked, whatever this process ignores or blocks.
#include <sys/types.h>

#include <string>
#include <vector>

namespace framework {

enum class ProgramLookup { ExactPath, SearchPath };

// posix_spawn (or posix_spawnp with SearchPath) with `arguments` as the argument vector (the
// program name first) and `environment` as "NAME=value" entries. 0 with the child's id in
// `child`, or the system's error number.
int spawn_program(pid_t& child, const std::string& program, std::vector<std::string> arguments,
                  std::vector<std::string> environment, ProgramLookup lookup);

}  // namespace framework
