#include "instance_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/log.hpp"
#include "framework/paths.hpp"
#include "framework/private_files.hpp"
#include "framework/regular_file.hpp"

namespace framework::services {

namespace {

constexpr const char* kTarget = "framework::single_instance";

std::string system_error_text() { return std::strerror(errno); }

// Without a runtime folder the files go to a folder in the user's own cache folder: a shared
// place such as the temporary folder would let another user take the name first and keep the
// program from starting.
Result<std::filesystem::path> private_fallback_dir(const std::string& identifier) {
    auto cache = user_cache_dir();
    if (!cache) return make_error("no runtime folder: " + cache.error_text());
    const std::filesystem::path folder = *cache / identifier;
    if (auto created = create_private_folders_or_fail(folder); !created) return created.error();
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        return make_error("failed to inspect runtime folder " + folder.string() + ": " + system_error_text());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return make_error("runtime folder " + folder.string() + " is not a folder of this user");
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), kPrivateFolderMode) != 0) {
        return make_error("failed to protect runtime folder " + folder.string() + ": " + system_error_text());
    }
    return folder;
}

Error not_a_lock_file(const std::filesystem::path& path, const std::string& what) {
    return make_error("the instance lock " + path.string() + " is " + what +
                      ", not a regular file of this user, and is left as it is");
}

}  // namespace

bool is_private_runtime_dir(const std::filesystem::path& folder) {
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

Result<std::filesystem::path> instance_runtime_dir(const std::string& identifier) {
    // A shell switched to another user (su, sudo) may keep the first user's variable, and a
    // folder others may write into lets them put their own lock and socket in our place.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (is_private_runtime_dir(runtime)) return std::filesystem::path(runtime);
        log::warn(kTarget, "the runtime folder {} is not this user's alone; using a private folder instead", runtime);
    }
    return private_fallback_dir(identifier);
}

InstanceFiles instance_files(const std::filesystem::path& folder, const std::string& identifier) {
    std::string base = identifier + "-sim";
    return InstanceFiles{folder / (base + ".lock"), folder / (base + ".sock")};
}

Result<sockaddr_un> socket_address(const std::filesystem::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = socket.native();
    if (text.size() >= sizeof(address.sun_path)) return make_error("socket path is too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& path) {
    // Never through a link, and without waiting on a FIFO: what stands at the name is judged
    // first, and anything but a regular file of this user is refused and left where it is.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        int cause = errno;
        if (auto planted = other_than_regular_file(path)) return not_a_lock_file(path, *planted);
        errno = cause;
        return make_error("failed to open instance lock " + path.string() + ": " + system_error_text());
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        const std::string what = S_ISREG(info.st_mode) ? "another user's file" : file_kind_name(info.st_mode);
        close(fd);
        return not_a_lock_file(path, what);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int cause = errno;
        close(fd);
        if (cause == EWOULDBLOCK) return std::optional<InstanceLock>();
        errno = cause;
        return make_error("failed to lock " + path.string() + ": " + system_error_text());
    }
    return std::optional<InstanceLock>(InstanceLock(fd));
}

Result<void> InstanceLock::record(const std::string& text) {
    // Whoever reads it takes the whole text: the file never holds more than this.
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        return make_error("failed to record the instance's socket: " + system_error_text());
    }
    return {};
}

std::string recorded_in_lock(const std::filesystem::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    std::string text(sizeof(sockaddr_un::sun_path), '\0');
    ssize_t length = pread(fd, text.data(), text.size(), 0);
    close(fd);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace framework::services
