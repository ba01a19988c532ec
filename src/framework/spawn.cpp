#include "spawn.hpp"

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

}  // namespace

int spawn_program(pid_t& child, const std::string& program, std::vector<std::string> arguments,
                  std::vector<std::string> environment, ProgramLookup lookup) {
    const std::vector<char*> argv = pointers_to(arguments);
    const std::vector<char*> envp = pointers_to(environment);
    posix_spawn_file_actions_t actions;
    if (int failed = posix_spawn_file_actions_init(&actions)) return failed;
    int failed = posix_spawn_file_actions_addclosefrom_np(&actions, kFirstUninheritedDescriptor);
    if (!failed) {
        failed = lookup == ProgramLookup::SearchPath
                     ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                     : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

}  // namespace framework
