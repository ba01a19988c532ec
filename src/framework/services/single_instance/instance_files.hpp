#pragma once
// Where the running instance can be found: a lock file held for the instance's lifetime and
// the local socket it listens on, both named from the application identifier followed by
// "-sim", in the user's runtime folder. A lock file of the same name in the application data
// folder is held too, and names the socket: a launch with another runtime folder (none, or
// another session's) still finds the copy that works on the same data.
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>

#include "framework/result.hpp"

namespace framework::services {

// $XDG_RUNTIME_DIR when it names a folder of this user that no one else may enter (no group or
// other permission); else the folder named by the identifier in the user's cache folder,
// created with mode 0700 and refused when someone else owns it.
Result<std::filesystem::path> instance_runtime_dir(const std::string& identifier);
bool is_private_runtime_dir(const std::filesystem::path& folder);

struct InstanceFiles {
    std::filesystem::path lock;
    std::filesystem::path socket;
};
InstanceFiles instance_files(const std::filesystem::path& folder, const std::string& identifier);
// The socket's address; fails when the path does not fit into one.
Result<sockaddr_un> socket_address(const std::filesystem::path& socket);

// An exclusive flock on the lock file. The system drops it when the process ends, however
// it ends, so a crashed instance never leaves a lock behind that blocks the next launch, and
// a file left behind (or its content) says nothing about who runs.
class InstanceLock {
public:
    // None when another process holds the lock. Fails, touching nothing, when the name holds
    // anything but a regular file of this user (a link, a folder, a FIFO) or cannot be opened.
    static Result<std::optional<InstanceLock>> try_acquire(const std::filesystem::path& path);
    // Replaces what the held lock file says with `text` (the holder's socket).
    Result<void> record(const std::string& text);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// What the holder of the lock file recorded in it; empty when nothing (yet) or unreadable.
std::string recorded_in_lock(const std::filesystem::path& path);

}  // namespace framework::services
