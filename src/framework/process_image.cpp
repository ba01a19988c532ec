/*
 * Takes a filtered snapshot of this process's environment and resolves a process's program file
 * through /proc. The first remember call stores the snapshot under a mutex, and later reads copy
 * it under the same mutex; with none stored, a read filters the live environment instead.
 */
#include "process_image.hpp"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string_view>

extern char** environ;

namespace framework {
namespace {

// Set by a copy of the program for the copy it restarts: never the user's.
constexpr std::string_view kOwnVariables[] = {"ZARN_RELAUNCHED_FROM="};

std::mutex environment_mutex;
std::optional<std::vector<std::string>> remembered;

std::vector<std::string> current_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool own = false;
        for (std::string_view prefix : kOwnVariables) own = own || text.starts_with(prefix);
        // The prefixes include the equals sign, so a longer name that merely begins alike is kept.
        if (!own) entries.emplace_back(text);
    }
    return entries;
}

}  // namespace

void remember_user_environment() {
    std::lock_guard lock(environment_mutex);
    if (!remembered) remembered = current_environment();
}

std::vector<std::string> user_environment() {
    std::lock_guard lock(environment_mutex);
    return remembered ? *remembered : current_environment();
}

std::optional<std::string> process_executable(pid_t pid) {
    const std::string link = pid == 0 ? "/proc/self/exe" : "/proc/" + std::to_string(pid) + "/exe";
    std::error_code error;
    std::string path = std::filesystem::read_symlink(link, error).string();
    if (error || path.empty()) return std::nullopt;
    // With the link text "/opt/app (deleted)" and no file of that name, the last ten characters go
    // and "/opt/app" remains.
    constexpr std::string_view kDeleted = " (deleted)";
    // A file really named so still exists under that name.
    if (path.ends_with(kDeleted) && !std::filesystem::exists(path, error)) path.resize(path.size() - kDeleted.size());
    return path;
}

}  // namespace framework
