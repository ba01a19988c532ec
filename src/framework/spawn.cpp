#include "spawn.hpp"

#include <signal.h>
#include <spawn.h>

namespace framework {

namespace {

constexpr int kFirstUninheritedDescriptor = 3;

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process ignores SIGPIPE and signals its libraries keep for themselves, and the calling
// thread may block some: a program started from here would keep an ignored signal for good
// (exec keeps it) and a blocked one until it unblocks it itself.
int start_with_default_signals(posix_spawnattr_t& attributes) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (int failed = posix_spawnattr_setsigdefault(&attributes, &all)) return failed;
    if (int failed = posix_spawnattr_setsigmask(&attributes, &none)) return failed;
    return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

int spawn_program(pid_t& child, const std::string& program, std::vector<std::string> arguments,
                  std::vector<std::string> environment, ProgramLookup lookup) {
    const std::vector<char*> argv = pointers_to(arguments);
    const std::vector<char*> envp = pointers_to(environment);
    posix_spawn_file_actions_t actions;
    if (int failed = posix_spawn_file_actions_init(&actions)) return failed;
    posix_spawnattr_t attributes;
    if (int failed = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return failed;
    }
    int failed = posix_spawn_file_actions_addclosefrom_np(&actions, kFirstUninheritedDescriptor);
    if (!failed) failed = start_with_default_signals(attributes);
    if (!failed) {
        failed = lookup == ProgramLookup::SearchPath
                     ? posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                     : posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

}  // namespace framework
