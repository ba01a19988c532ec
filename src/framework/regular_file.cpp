/*
 * Reads whole regular files and puts into words what else stands at a path. The type check is made
 * on the open descriptor rather than on the path, so the file that is checked is the very one that
 * is read.
 */
#include "regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace framework {

namespace {

// The descriptor stays the caller's to close. The buffer is untouched if the type check fails, but
// may hold a partial file after a read error.
int read_open_file(int fd, std::vector<uint8_t>& bytes) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return kNotRegularFile;
    bytes.clear();
    // The size is only a hint for the allocation: reading goes on to end of file, so a file that
    // grows meanwhile still fits.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

int read_regular_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The error number is already held as a value here, so closing cannot overwrite it.
    const int failure = read_open_file(fd, bytes);
    ::close(fd);
    return failure;
}

std::string read_failure_text(int failure) {
    return failure == kNotRegularFile ? std::string("not a regular file") : std::string(std::strerror(failure));
}

std::string file_kind_name(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

std::optional<std::string> other_than_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    // A failed lstat also gives nullopt, so a missing path looks the same as a regular file. A
    // link is reported even if its target is regular.
    if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    return file_kind_name(info.st_mode);
}

}  // namespace framework
