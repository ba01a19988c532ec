#pragma once
// A new build of an executable, written beside it in a private temporary file and put in its
// place with one rename. Until install() succeeds the executable is untouched, and a staged
// file that is not installed is removed when this object goes away.
#include <filesystem>

#include "framework/result.hpp"

namespace framework::updater {

class StagedExecutable {
public:
    // Creates the temporary file (mode 0600) in the folder of `target`.
    static Result<StagedExecutable> create(const std::filesystem::path& target);

    StagedExecutable(StagedExecutable&& other) noexcept;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    StagedExecutable(const StagedExecutable&) = delete;
    ~StagedExecutable();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Flushes the file to disk, gives it the target's permissions and renames it over the
    // target, then flushes the folder so the rename survives a crash.
    Result<void> install();

private:
    StagedExecutable(std::filesystem::path target, std::filesystem::path path, int fd);

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool installed_ = false;
};

// The program file of this process, as the update replaces it.
Result<std::filesystem::path> running_executable();

}  // namespace framework::updater
