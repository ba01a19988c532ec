#include "staged_executable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace framework::updater {
namespace {

Error system_error(std::string_view what, const std::filesystem::path& path) {
    return make_error(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

}  // namespace

StagedExecutable::StagedExecutable(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(other.fd_), installed_(other.installed_) {
    other.fd_ = -1;
    other.path_.clear();
}

StagedExecutable::~StagedExecutable() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_ && !path_.empty()) ::unlink(path_.c_str());
}

Result<StagedExecutable> StagedExecutable::create(const std::filesystem::path& target) {
    // mkstemp creates the file with mode 0600: nobody else can read or swap its contents
    // between the download and the rename.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return system_error("Cannot create the update file beside", target);
    return StagedExecutable(target, pattern, fd);
}

Result<void> StagedExecutable::install() {
    struct stat target_status {};
    if (::stat(target_.c_str(), &target_status) != 0) return system_error("Cannot read the permissions of", target_);
    if (::fchmod(fd_, target_status.st_mode & 07777) != 0) return system_error("Cannot set the permissions of", path_);
    if (::fsync(fd_) != 0) return system_error("Cannot flush", path_);
    if (::rename(path_.c_str(), target_.c_str()) != 0) return system_error("Cannot replace", target_);
    installed_ = true;
    int folder = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        // The new file is in place either way; this only makes the rename durable sooner.
        (void)::fsync(folder);
        ::close(folder);
    }
    return {};
}

Result<std::filesystem::path> running_executable() {
    std::error_code error;
    std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return make_error("Cannot find the program file: " + error.message());
    // A file replaced by an earlier update of this run reads " (deleted)"; its path is the new file.
    if (constexpr std::string_view kDeleted = " (deleted)"; program.ends_with(kDeleted)) {
        program.resize(program.size() - kDeleted.size());
    }
    return std::filesystem::path(program);
}

}  // namespace framework::updater
