#include "fresh_start_file_sink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/private_files.hpp"

namespace framework::services {

namespace {

// The log tells what the user dictated into which program: it is the user's alone. Only a
// regular file is written: a link planted at its name would send the records wherever it
// points, and a FIFO would stall every record; neither is followed nor waited on.
std::FILE* open_for_append(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                    kPrivateFileMode);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) != 0) {
        const int cause = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = cause;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (!file) ::close(fd);
    return file;
}

uint64_t size_of(std::FILE* file) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

}  // namespace

Result<std::shared_ptr<FreshStartFileSink>> FreshStartFileSink::open(std::filesystem::path path, uint64_t max_size) {
    std::FILE* file = open_for_append(path);
    if (!file) return make_error("failed to open log file " + path.string() + ": " + std::strerror(errno));
    return std::shared_ptr<FreshStartFileSink>(new FreshStartFileSink(std::move(path), max_size, file));
}

FreshStartFileSink::FreshStartFileSink(std::filesystem::path path, uint64_t max_size, std::FILE* file)
    : path_(std::move(path)), max_size_(max_size), file_(file) {}

FreshStartFileSink::~FreshStartFileSink() {
    if (file_) std::fclose(file_);
}

bool FreshStartFileSink::start_afresh() {
    if (file_) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    file_ = open_for_append(path_);
    return file_ != nullptr;
}

void FreshStartFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // A file that vanished under us (closed after a failed restart) is tried again each time.
    if (!file_ && !start_afresh()) return;
    if (size_of(file_) + line.size() > max_size_ && !start_afresh()) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    // Each record reaches the disk at once: the log is read after crashes.
    std::fflush(file_);
}

void FreshStartFileSink::flush_() {
    if (file_) std::fflush(file_);
}

}  // namespace framework::services
